/*
 * Places the main camera relative to a followed unit once per frame. Awake picks the camera,
 * SetUnit picks the unit, and LateUpdate looks both up again through their checking getters, so
 * either may vanish between frames.
 */
#include "scene/unit/CameraComponent.h"

#include "platform/engine/scene/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "scene/unit/Unit.h"

namespace OrvModel {

Engine::Camera* CameraComponent::MainCamera() const {
  return Engine::Camera::IsLive(mainCamera) ? mainCamera : nullptr;
}

OrvModel::Unit* CameraComponent::Unit() const {
  // A disposed (or recycled) unit has another instance id.
  if (unit_ == nullptr || unit_->InstanceId() != unitInstance_) return nullptr;
  return unit_;
}

void CameraComponent::SetUnit(OrvModel::Unit* unit) {
  unit_ = unit;
  // The id is remembered beside the pointer so that Unit() can tell this unit from a later one
  // reusing the same object.
  unitInstance_ = unit != nullptr ? unit->InstanceId() : 0;
}

void CameraComponent::Awake() {
  mainCamera = Engine::Camera::main();
  SetUnit(nullptr);
}

void CameraComponent::LateUpdate() {
  OrvModel::Unit* unit = Unit();
  Engine::Camera* camera = MainCamera();
  if (unit == nullptr || camera == nullptr) return;
  Engine::SceneObject* unitObject = unit->SceneObject();
  Engine::SceneObject* cameraObject = camera->sceneObject();
  if (unitObject == nullptr || cameraObject == nullptr) return;
  const glm::vec3 target = unitObject->Position();
  // A unit at (10, 0, 5) and a camera at height 8 put the camera at (10, 8, 4).
  cameraObject->SetPosition({target.x, cameraObject->Position().y, target.z - 1.0f});
}

void CameraComponent::Dispose() {
  if (IsDisposed()) return;
  Component::Dispose();
  mainCamera = nullptr;
  SetUnit(nullptr);
}

}  // namespace OrvModel
