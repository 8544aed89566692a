#pragma once

#include "core/Entity.h"
#include "scene/math/VInt3.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>

namespace Engine {
class SceneObject;
}

namespace OrvModel {

// One figure of the game world: a framework entity that owns the scene object showing it.
// Created by UnitFactory, registered in UnitComponent. Main thread only.
class Unit : public Entity {
 public:
  Unit() = default;
  explicit Unit(int64_t id) : Entity(id) {}

  // Fixed-point position kept by the gameplay module; nothing in the runtime reads or writes it.
  VInt3 IntPos;

  // The unit's visible object, or null when none is set or it was destroyed.
  Engine::SceneObject* SceneObject() const;
  void SetSceneObject(Engine::SceneObject* sceneObject);

  // World position and rotation of the scene object. Without a live scene object they throw
  // InvalidOperationException naming the unit. A non-finite position, or a rotation that cannot
  // be normalised (the all-zero quaternion), is refused with ArgumentException; rotations are
  // stored normalised.
  glm::vec3 Position() const;
  void SetPosition(const glm::vec3& value);
  glm::quat Rotation() const;
  void SetRotation(const glm::quat& value);

  // The entity disposal; the scene object is left in the scene (its owner destroys it) and the
  // unit forgets it, so that a recycled unit starts without one. Disposing twice does nothing.
  void Dispose() override;

 private:
  Engine::SceneObject& LiveObject() const;

  Engine::SceneObject* sceneObject_ = nullptr;
  std::weak_ptr<Engine::SceneObject> handle_;
};

}  // namespace OrvModel
