/*
 * Turns movement and rotation requests into per-frame changes of the unit's scene object.
 * MoveToDest, MoveToDir and the timed Turn calls only record state; Update applies it, first the
 * turn and then the move. The two share no state, so a unit can walk and turn at once. Inputs are
 * checked before any state changes, so a refused call leaves the running move or turn as it was.
 */
#include "scene/unit/MoveComponent.h"

#include "core/Entity.h"
#include "core/Exception.h"
#include "platform/engine/loop/Time.h"
#include "platform/engine/scene/SceneObject.h"
#include "scene/animation/AnimatorComponent.h"
#include "scene/unit/PositionHelper.h"
#include "scene/unit/Unit.h"

#include <cmath>
#include <string>

namespace OrvModel {

namespace {

// Arrival distance: closer than this counts as there.
constexpr float kArriveDistance = 0.1f;

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void RequireFinite(const glm::vec3& v, const char* what) {
  if (!Finite(v)) throw ArgumentException(std::string("MoveComponent: ") + what + " is not finite");
}

void RequireFinite(float v, const char* what) {
  if (!std::isfinite(v)) throw ArgumentException(std::string("MoveComponent: ") + what + " is not finite");
}

glm::quat Normalized(const glm::quat& q) {
  const float length = glm::length(q);
  // The negated comparison also catches a NaN length, which a plain length <= 0 would let through.
  if (!(length > 0.0f) || !std::isfinite(length)) {
    throw ArgumentException("MoveComponent: the rotation cannot be normalised");
  }
  return q / length;
}

}  // namespace

void MoveComponent::Awake() {
  speeds.clear();
  To = From = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  // The largest float is above any turn time set here, so Update sees no turn running.
  t = std::numeric_limits<float>::max();
  TurnTime = DefaultTurnTime;
  hasDest = false;
  Dest = glm::vec3(0.0f);
  isArrived_ = true;
  // Must follow speeds.clear(), which would otherwise remove the new main record.
  mainSpeed = AddSpeed(glm::vec3(0.0f));
  animatorComponent = nullptr;
  animatorInstance_ = 0;
  unit_ = GetParent<Unit>();
  if (const Entity* entity = GetEntity()) {
    animatorComponent = entity->GetComponent<AnimatorComponent>();
    if (animatorComponent != nullptr) animatorInstance_ = animatorComponent->InstanceId();
  }
}

void MoveComponent::Dispose() {
  if (IsDisposed()) return;
  Component::Dispose();
  speeds.clear();
  animatorComponent = nullptr;
  animatorInstance_ = 0;
  unit_ = nullptr;
}

AnimatorComponent* MoveComponent::GetAnimator() const {
  // A disposed (or recycled) component has another instance id.
  if (animatorComponent == nullptr || animatorComponent->InstanceId() != animatorInstance_) return nullptr;
  return animatorComponent;
}

// Looks the parent up on each call and throws when it is not a unit, whereas Update uses the
// cached unit_ and quietly skips the frame.
Unit& MoveComponent::OwnUnit() const {
  Unit* unit = GetParent<Unit>();
  if (unit == nullptr) throw InvalidOperationException("MoveComponent: the parent is not a unit");
  return *unit;
}

void MoveComponent::SetAnimatorSpeed(float length) {
  if (AnimatorComponent* animator = GetAnimator()) animator->SetFloatValue("Speed", length);
}

int64_t MoveComponent::AddSpeed(const glm::vec3& spd) {
  OrvModel::Speed record(spd);
  const int64_t id = record.Id;
  speeds.insert_or_assign(id, record);
  return id;
}

// The pointer goes into a flat map, so adding a record may move it and removing the record ends
// it; do not keep it across such calls.
const OrvModel::Speed* MoveComponent::GetSpeed(int64_t id) const {
  auto it = speeds.find(id);
  return it == speeds.end() ? nullptr : &it->second;
}

void MoveComponent::RemoveSpeed(int64_t id) { speeds.erase(id); }

// After Stop the record is recreated under the old id, so mainSpeed stays valid. The reference
// holds only until the map next changes.
OrvModel::Speed& MoveComponent::MainRecord() {
  return speeds.try_emplace(mainSpeed, OrvModel::Speed(mainSpeed, glm::vec3(0.0f))).first->second;
}

glm::vec3 MoveComponent::MainSpeed() { return MainRecord().Value; }

void MoveComponent::SetMainSpeed(const glm::vec3& value) {
  MainRecord().Value = value;
  // The animation follows the main record alone; records added through AddSpeed do not count.
  SetAnimatorSpeed(glm::length(value));
}

glm::vec3 MoveComponent::Speed() const {
  glm::vec3 sum(0.0f);
  for (const auto& [id, record] : speeds) sum += record.Value;
  return sum;
}

void MoveComponent::MoveToDest(const glm::vec3& dest, float speedValue) {
  RequireFinite(dest, "the destination");
  RequireFinite(speedValue, "the speed");
  const glm::vec3 position = OwnUnit().Position();
  const float distance = glm::distance(position, dest);
  // Returning here also keeps the division by distance below away from zero. Speed records and
  // Dest stay unchanged.
  if (distance < kArriveDistance) {
    isArrived_ = true;
    return;
  }
  isArrived_ = false;
  hasDest = true;
  // From (0, 0, 0) to (3, 0, 4) at speed 10 the distance is 5, the direction (0.6, 0, 0.8) and the
  // velocity (6, 0, 8).
  SetMainSpeed((dest - position) / distance * speedValue);
  Dest = dest;
}

void MoveComponent::MoveToDir(const glm::vec3& dir) {
  RequireFinite(dir, "the direction");
  isArrived_ = false;
  hasDest = false;
  SetMainSpeed(dir);
}

// With no records the velocity sums to zero, so Update stops moving the unit. A running turn goes
// on.
void MoveComponent::Stop() {
  speeds.clear();
  SetAnimatorSpeed(0.0f);
}

void MoveComponent::StartTurn(const glm::quat& to, float turnTime) {
  // Starting from the current rotation lets a new turn take over halfway through another without a
  // jump.
  From = OwnUnit().Rotation();
  To = to;
  t = 0.0f;
  TurnTime = std::isfinite(turnTime) && turnTime > 0.0f ? turnTime : 0.0f;
}

void MoveComponent::Turn(const glm::vec3& target, float turnTime) {
  RequireFinite(target, "the turn target");
  const glm::vec3 position = OwnUnit().Position();
  // Equal points give no direction to face.
  if (PositionHelper::Equal(target, position)) return;
  StartTurn(PositionHelper::GetVector3ToQuaternion(position, target), turnTime);
}

void MoveComponent::Turn2D(const glm::vec3& dir, float turnTime) {
  RequireFinite(dir, "the turn direction");
  // Adding the unit's position makes the direction a target point; a zero direction therefore ends
  // in the equal-points case and does nothing.
  Turn(OwnUnit().Position() + dir, turnTime);
}

void MoveComponent::Turn(float angle, float turnTime) {
  RequireFinite(angle, "the turn angle");
  StartTurn(PositionHelper::GetAngleToQuaternion(angle), turnTime);
}

void MoveComponent::Turn(const glm::quat& quaternion, float turnTime) { StartTurn(Normalized(quaternion), turnTime); }

void MoveComponent::TurnImmediately(const glm::quat& quaternion) { OwnUnit().SetRotation(Normalized(quaternion)); }

void MoveComponent::TurnImmediately(const glm::vec3& target) {
  RequireFinite(target, "the turn target");
  Unit& unit = OwnUnit();
  const glm::vec3 position = unit.Position();
  if (PositionHelper::Equal(target, position)) return;
  unit.SetRotation(PositionHelper::GetVector3ToQuaternion(position, target));
}

void MoveComponent::TurnImmediately(float angle) {
  RequireFinite(angle, "the turn angle");
  OwnUnit().SetRotation(PositionHelper::GetAngleToQuaternion(angle));
}

void MoveComponent::Update(float deltaTime) {
  // The unit found at awake, while it is still the parent (saves a dynamic cast per frame).
  Unit* unit = unit_;
  // Only the pointers are compared here, so unit is not dereferenced unless it is still the
  // parent.
  if (unit == nullptr || Parent() != unit) return;
  Engine::SceneObject* object = unit->SceneObject();
  if (object == nullptr) return;

  // With TurnTime 0.1 and frames of 0.04 s, t becomes 0.04, 0.08 and 0.12: two blends at 0.4 and
  // 0.8, then exactly To. The next frame finds t above TurnTime and skips the turn.
  if (!(t > TurnTime)) {
    t += deltaTime;
    const float fraction = TurnTime > 0.0f ? t / TurnTime : 1.0f;
    object->SetRotation(fraction >= 1.0f ? To : glm::slerp(From, To, fraction));
  }

  if (isArrived_) return;
  const glm::vec3 velocity = Speed();
  // A zero velocity returns before the arrival test, so a unit stopped on its way stays not
  // arrived.
  if (PositionHelper::Equal(velocity, glm::vec3(0.0f))) return;
  const glm::vec3 step = velocity * deltaTime;
  const glm::vec3 position = object->Position();
  if (hasDest) {
    const float remaining = glm::length(Dest - position);
    // Snaps when this frame's step would reach or pass Dest, which prevents overshooting. At speed
    // 6 and 0.05 s the step is 0.3: with 0.25 remaining the unit lands on Dest, with 0.8 remaining
    // it takes the step.
    if (remaining < kArriveDistance || remaining <= glm::length(step)) {
      object->SetPosition(Dest);
      isArrived_ = true;
      return;
    }
  }
  object->SetPosition(position + step);
}

void MoveComponentUpdateSystem::Update(MoveComponent* self) { self->Update(Engine::Time::deltaTime()); }

}  // namespace OrvModel
