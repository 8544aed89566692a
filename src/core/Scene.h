#pragma once

#include "core/Entity.h"

#include <string>

namespace OrvModel {

// The entity at the root of a component tree (Game::Scene()), with a parent scene and a name.
class Scene : public Entity {
 public:
  Scene() = default;
  explicit Scene(int64_t id) : Entity(id) {}

  // The parent scene, or null for the root. Separate from the owning component (Component::Parent()).
  Scene* Parent() const { return parentScene_.get(); }
  void SetParent(Scene* parent) { parentScene_.reset(parent); }

  std::string Name;

 private:
  WeakRef<Scene> parentScene_;
};

}  // namespace OrvModel
