#pragma once

#include "behavior/NodeProto.h"
#include "platform/engine/scene/Component.h"

#include <cstdint>
#include <optional>
#include <string>

namespace OrvModel {

class BehaviorNodeConfig;

// The top of a tree template: which node object is the root and the next node id to give out.
// The root is referred to by its path relative to this object, so copies of the template refer to
// their own root. Template fields: {"RootNodeConfig": "Root", "mAutoId": 4}.
class BehaviorTreeConfig : public Engine::ComponentOf<BehaviorTreeConfig> {
 public:
  static constexpr const char* EngineTypeName = "BehaviorTreeConfig";

  // The root node's config, or null when none is set (or the object it named is gone).
  BehaviorNodeConfig* RootNodeConfig() const;
  // Sets the root (null clears it); the node must lie below this config's scene object.
  void SetRootNodeConfig(BehaviorNodeConfig* root);
  // The next node id, then counts on by one.
  int32_t AutoId() { return mAutoId++; }
  // The root node's id, or 0 without a root.
  int32_t RootNodeId() const;
  // The template as descriptions, or none without a root.
  std::optional<NodeProto> RootNodeProto() const;
  // Destroys the root node's scene object at once and clears the root.
  void Clear();

  std::string rootNodePath;  // relative to this config's scene object; "" for none
  int32_t mAutoId = 1;
};

// Registers BehaviorTreeConfig, BehaviorNodeConfig and the argument holders with the engine.
void RegisterBehaviorEngineComponents();

}  // namespace OrvModel
