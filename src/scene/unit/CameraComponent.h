#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"

namespace Engine {
class Camera;
}

namespace OrvModel {

class Unit;

// Keeps the scene's main camera on a unit: late in every frame the camera goes to
// (unit x, its own height, unit z - 1). Does nothing while no unit is set (or the unit was
// disposed) or there is no main camera. Main thread only.
class CameraComponent : public Component {
 public:
  // The main camera taken when the component woke, while it lives; null otherwise.
  Engine::Camera* MainCamera() const;
  // The unit to follow; null while none is set or the unit set was disposed.
  OrvModel::Unit* Unit() const;
  void SetUnit(OrvModel::Unit* unit);

  // The late-update step.
  void LateUpdate();
  // Takes the main camera and forgets any unit.
  void Awake();
  // Forgets camera and unit. Idempotent.
  void Dispose() override;

 private:
  Engine::Camera* mainCamera = nullptr;
  OrvModel::Unit* unit_ = nullptr;
  int64_t unitInstance_ = 0;
};

class CameraComponentAwakeSystem : public AwakeSystem<CameraComponent> {
 public:
  void Awake(CameraComponent* self) override { self->Awake(); }
};

class CameraComponentLateUpdateSystem : public LateUpdateSystem<CameraComponent> {
 public:
  void LateUpdate(CameraComponent* self) override { self->LateUpdate(); }
};

}  // namespace OrvModel
