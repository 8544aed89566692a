#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"
#include "scene/unit/Speed.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <limits>

namespace OrvModel {

class AnimatorComponent;
class Unit;

// Walks and turns its unit (the parent entity) every frame. The velocity is the sum of the speed
// records; the main record is the one MoveToDest and MoveToDir set. A move toward a destination
// lands exactly on it. Turns run over TurnTime seconds, independent of movement; a new turn
// replaces the running one. Angles are in degrees. Main thread only.
//
// No NaN reaches the unit: non-finite destinations, directions, speeds, targets, angles and
// quaternions that cannot be normalised are refused with ArgumentException; a turn time that is
// not finite or below 0 counts as 0 (the turn completes on the next frame); a timed turn toward
// the unit's own position does nothing (as TurnImmediately does), so a running turn goes on.
class MoveComponent : public Component {
 public:
  // Turn time of the turning calls when none is given, in seconds.
  static constexpr float DefaultTurnTime = 0.1f;

  // Moves toward `dest` at `speedValue` units per second; closer than 0.1 it only marks arrival.
  void MoveToDest(const glm::vec3& dest, float speedValue);
  // Moves along `dir` (units per second) until stopped.
  void MoveToDir(const glm::vec3& dir);
  // Removes every speed record (the main one is recreated on the next MainSpeed access) and sets
  // the animation's "Speed" to 0. IsArrived stays as it is.
  void Stop();

  // A new record with a fresh id; returns the id.
  int64_t AddSpeed(const glm::vec3& spd);
  // The record, or null.
  const OrvModel::Speed* GetSpeed(int64_t id) const;
  // Removes the record; does nothing for an unknown id.
  void RemoveSpeed(int64_t id);

  // The main record's value (the record is recreated with zero when missing).
  glm::vec3 MainSpeed();
  // Sets the main record's value and the animation's float parameter "Speed" to its length.
  void SetMainSpeed(const glm::vec3& value);
  // The velocity: the sum of every record's value.
  glm::vec3 Speed() const;
  // Whether the move has finished.
  bool IsArrived() const { return isArrived_; }

  // Timed turns: toward a point, along a flat direction from the unit, to an angle, to a rotation.
  void Turn(const glm::vec3& target, float turnTime = DefaultTurnTime);
  void Turn2D(const glm::vec3& dir, float turnTime = DefaultTurnTime);
  void Turn(float angle, float turnTime = DefaultTurnTime);
  void Turn(const glm::quat& quaternion, float turnTime = DefaultTurnTime);
  // Immediate turns; a running timed turn keeps going on the following frames. Toward the
  // unit's own position nothing happens.
  void TurnImmediately(const glm::quat& quaternion);
  void TurnImmediately(const glm::vec3& target);
  void TurnImmediately(float angle);

  // The frame step (MoveComponentUpdateSystem calls it with the engine's frame time): advances the
  // turn, then the move. A unit without a live scene object is left alone.
  void Update(float deltaTime);

  // Back to the state of a new component, with the main record and the unit's animation found.
  void Awake();
  // Forgets the records and the animation component. Idempotent.
  void Dispose() override;

  // The unit's animation component while it is alive; null otherwise.
  AnimatorComponent* GetAnimator() const;

  // Id of the main speed record.
  int64_t mainSpeed = 0;
  // Every speed record by id; the velocity is their sum.
  boost::unordered_flat_map<int64_t, OrvModel::Speed> speeds;
  // Target rotation, and the rotation at the start, of the running turn.
  glm::quat To{1.0f, 0.0f, 0.0f, 0.0f};
  glm::quat From{1.0f, 0.0f, 0.0f, 0.0f};
  // Seconds since the running turn started; above TurnTime no turn is running.
  float t = std::numeric_limits<float>::max();
  // Duration of the running turn in seconds.
  float TurnTime = DefaultTurnTime;
  // Moving toward Dest (rather than along a direction).
  bool hasDest = false;
  glm::vec3 Dest{0.0f};

 private:
  Unit& OwnUnit() const;
  OrvModel::Speed& MainRecord();
  void StartTurn(const glm::quat& to, float turnTime);
  void SetAnimatorSpeed(float length);

  Unit* unit_ = nullptr;
  AnimatorComponent* animatorComponent = nullptr;
  int64_t animatorInstance_ = 0;
  bool isArrived_ = true;
};

class MoveComponentAwakeSystem : public AwakeSystem<MoveComponent> {
 public:
  void Awake(MoveComponent* self) override { self->Awake(); }
};

class MoveComponentUpdateSystem : public UpdateSystem<MoveComponent> {
 public:
  void Update(MoveComponent* self) override;
};

}  // namespace OrvModel
