#pragma once

#include "behavior/BehaviorTreeArgsDict.h"
#include "behavior/NodeProto.h"
#include "platform/engine/scene/Component.h"

#include <cstdint>
#include <string>

namespace Engine {
class SceneObject;
}

namespace OrvModel {

// One node of a tree template: the scene object's name is the node type, its argument holders
// (BTTypeBaseComponent) are the node's arguments, and its child scene objects, in sibling order,
// are the node's children. Template fields: {"id": 3, "describe": "..."}.
class BehaviorNodeConfig : public Engine::ComponentOf<BehaviorNodeConfig> {
 public:
  static constexpr const char* EngineTypeName = "BehaviorNodeConfig";

  // Names `object` after the node type and attaches a node config with the two fields.
  static BehaviorNodeConfig* AddTo(Engine::SceneObject* object, std::string name, std::string describe, int32_t id);

  // The arguments of the holders on this node's scene object, in component order; two holders
  // with the same fieldName fail with ArgumentException.
  BehaviorTreeArgsDict GetArgsDict() const;
  // This node and its children as descriptions.
  NodeProto ToNodeProto() const { return BehaviorNodeConfigToNodeProto(*this); }
  // Converts a node config and, recursively, the node configs of its child scene objects; a child
  // object without one fails naming it.
  static NodeProto BehaviorNodeConfigToNodeProto(const BehaviorNodeConfig& config);

  int32_t id = 0;
  std::string describe;
};

}  // namespace OrvModel
