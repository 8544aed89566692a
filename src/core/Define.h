#pragma once

namespace OrvModel {

// Build flags of the runtime, fixed at these values.
struct Define {
  // Content comes from content bundles (start-up content step, manifest dependencies, tree cache).
  static constexpr bool IsAsync = true;
  // Bundles are always read from the read-only content folder, never the download folder.
  static constexpr bool IsColdUpdate = false;
  // Published for the gameplay module; nothing in the runtime branches on it.
  static constexpr bool IsEditorMode = false;
  // Published for the gameplay module; nothing in the runtime branches on it.
  static constexpr bool IsDevelopmentBuild = false;
  // Published for the gameplay module; the module always runs under the interpreter.
  static constexpr bool IsInterpretedHotfix = true;
};

}  // namespace OrvModel
