/*
 * Turns the scene objects of a tree template into nested NodeProto values. The conversion reads
 * the arguments from the holder components on a node's object, copies the id, name and
 * description, then recurses into the child objects. The result holds its children by value, while
 * the scene objects are only read.
 */
#include "behavior/BehaviorNodeConfig.h"

#include "behavior/BTTypeComponents.h"
#include "core/Exception.h"
#include "platform/engine/scene/SceneObject.h"

namespace OrvModel {

BehaviorNodeConfig* BehaviorNodeConfig::AddTo(Engine::SceneObject* object, std::string name, std::string describe,
                                              int32_t id) {
  if (object == nullptr) throw ArgumentException("a node config needs a scene object");
  object->SetName(std::move(name));
  auto* config = object->AddComponent<BehaviorNodeConfig>();
  config->describe = std::move(describe);
  config->id = id;
  return config;
}

BehaviorTreeArgsDict BehaviorNodeConfig::GetArgsDict() const {
  BehaviorTreeArgsDict args;
  const Engine::SceneObject* object = sceneObject();
  if (object == nullptr) return args;
  for (const auto& component : object->Components()) {
    // Components that are not argument holders, this node config among them, fail the cast and are
    // skipped.
    const auto* holder = dynamic_cast<const BTTypeBaseComponent*>(component.get());
    if (holder != nullptr) args.Add(holder->fieldName, holder->Value());
  }
  return args;
}

NodeProto BehaviorNodeConfig::BehaviorNodeConfigToNodeProto(const BehaviorNodeConfig& config) {
  const Engine::SceneObject* object = config.sceneObject();
  if (object == nullptr) throw InvalidOperationException("a node config that belongs to no scene object");
  // Arguments are gathered first, so a duplicate fieldName fails before any child is converted.
  NodeProto proto(config.GetArgsDict());
  proto.Id = config.id;
  proto.Name = object->Name();
  proto.Desc = config.describe;
  for (size_t i = 0; i < object->ChildCount(); ++i) {
    const Engine::SceneObject* child = object->GetChild(i);
    const auto* childConfig = child->GetComponent<BehaviorNodeConfig>();
    // A child without a config aborts the whole conversion instead of being skipped, so helper
    // objects cannot be placed among the nodes.
    if (childConfig == nullptr) {
      throw InvalidOperationException("node " + std::to_string(config.id) + " " + proto.Name + ": child \"" +
                                      child->Name() + "\" carries no BehaviorNodeConfig");
    }
    proto.children.push_back(BehaviorNodeConfigToNodeProto(*childConfig));
  }
  return proto;
}

}  // namespace OrvModel
