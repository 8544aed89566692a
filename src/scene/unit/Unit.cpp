/*
 * Ties a unit to the scene object that shows it. Position and rotation are not stored in the unit:
 * the accessors go through LiveObject to the scene object, which is handed out only while it is
 * alive. SetSceneObject therefore has to come before they are used.
 */
#include "scene/unit/Unit.h"

#include "core/Exception.h"
#include "platform/engine/scene/SceneObject.h"

#include <cmath>
#include <string>

namespace OrvModel {

Engine::SceneObject* Unit::SceneObject() const {
  // The weak handle is tested before IsAlive(), because the raw pointer may dangle once the object
  // is gone.
  if (sceneObject_ == nullptr || handle_.expired() || !sceneObject_->IsAlive()) return nullptr;
  return sceneObject_;
}

void Unit::SetSceneObject(Engine::SceneObject* sceneObject) {
  sceneObject_ = sceneObject;
  handle_ = sceneObject != nullptr ? sceneObject->WeakHandle() : std::weak_ptr<Engine::SceneObject>();
}

Engine::SceneObject& Unit::LiveObject() const {
  Engine::SceneObject* object = SceneObject();
  if (object == nullptr) throw InvalidOperationException("unit " + std::to_string(Id) + " has no scene object");
  return *object;
}

glm::vec3 Unit::Position() const { return LiveObject().Position(); }

void Unit::SetPosition(const glm::vec3& value) {
  if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z)) {
    throw ArgumentException("unit " + std::to_string(Id) + ": the position is not finite");
  }
  LiveObject().SetPosition(value);
}

glm::quat Unit::Rotation() const { return LiveObject().Rotation(); }

void Unit::SetRotation(const glm::quat& value) {
  const float length = glm::length(value);
  // Written as !(length > 0) so that a NaN length is refused too. A quaternion of length 2 passes
  // and is stored halved.
  if (!(length > 0.0f) || !std::isfinite(length)) {
    throw ArgumentException("unit " + std::to_string(Id) + ": the rotation cannot be normalised");
  }
  LiveObject().SetRotation(value / length);
}

void Unit::Dispose() {
  if (IsDisposed()) return;
  // The scene object stays reachable while the entity disposal runs and is forgotten only
  // afterwards.
  Entity::Dispose();
  SetSceneObject(nullptr);
  IntPos = VInt3();
}

}  // namespace OrvModel
