#pragma once

#include "behavior/BehaviorTreeArgsDict.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OrvModel {

// One node description: the node type's name, the designer's text, the argument values and the
// child descriptions in authored order. Trees are built from these.
struct NodeProto {
  NodeProto() = default;
  // A description with the given argument map (used as is).
  explicit NodeProto(BehaviorTreeArgsDict args) : Args(std::move(args)) {}

  // The child descriptions in authored order.
  std::vector<NodeProto>& Children() { return children; }
  const std::vector<NodeProto>& Children() const { return children; }
  void SetChildren(std::vector<NodeProto> value) { children = std::move(value); }

  int32_t Id = 0;                 // unique within a tree template
  std::string Name;               // node type name (registry key)
  std::string Desc;               // designer's description
  BehaviorTreeArgsDict Args;      // argument values by field name
  std::vector<NodeProto> children;
};

}  // namespace OrvModel
