#pragma once

#include <cstdint>

namespace Engine {

// Bounds every content reader enforces, so that a hostile file cannot exhaust memory or time.
struct ContentLimits {
  // Largest uncompressed payload of one entry (asset payload, audio data, built-in file).
  static constexpr uint64_t kMaxEntrySize = uint64_t{256} << 20;
  // Default of the largest sum of the uncompressed sizes of all entries of one bundle
  // (ContentBundle::SetMaxExpandedSize changes it).
  static constexpr uint64_t kMaxBundleSize = uint64_t{512} << 20;
  // Largest index ("bundle.json", "resources.json").
  static constexpr uint64_t kMaxIndexSize = uint64_t{16} << 20;
  // Largest JSON payload (template, audio metadata, animator controller, manifest).
  static constexpr uint64_t kMaxJsonSize = uint64_t{32} << 20;
  // Deepest JSON nesting any reader accepts.
  static constexpr unsigned kMaxJsonDepth = 256;
  // Deepest template node tree (the root is depth 1) and most nodes in one template.
  static constexpr unsigned kMaxTemplateDepth = 64;
  static constexpr uint32_t kMaxTemplateNodes = 100000;
  // Longest asset name, in bytes.
  static constexpr uint32_t kMaxNameLength = 1024;
};

}  // namespace Engine
