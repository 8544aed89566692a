#pragma once

#include "behavior/NodeProto.h"
#include "platform/engine/scene/EngineObject.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace OrvModel {

// A plain-text form of a tree description, for tests and tools. One node per line, two spaces of
// indent per level, "//" starts a comment line:
//
//   Sequence #1 "patrol"
//     UIScale #2 scale=1.5f aaaa=CCCC
//     CreateUIEffect #3 effect=@Sparkle
//
// A line is the node type, "#" and the id, an optional quoted description and name=value
// arguments. Values: 3 (32-bit integer), 3L (64-bit), 1.5f (32-bit float), 1.5 (64-bit float),
// true / false, "text" (JSON escapes), a bare word (text, as enumeration arguments are held),
// @Name (an engine object looked up by name), and [a, b] (an array of one of those kinds).
class BehaviorTreeText {
 public:
  using ObjectLookup = std::function<std::shared_ptr<Engine::EngineObject>(std::string_view name)>;

  // Reads a tree; throws ArgumentException "line N: <reason>" on malformed text, an unknown
  // object name, or not exactly one top node.
  static NodeProto Parse(std::string_view text, const ObjectLookup& lookup = nullptr);
  // Writes a tree in the same form (engine objects by name).
  static std::string Print(const NodeProto& root);
};

}  // namespace OrvModel
