#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"
#include "scene/animation/MotionType.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Engine {
class Animator;
class SceneObject;
}  // namespace Engine

namespace OrvModel {

// Drives the animation state machine of its unit's scene object: learns the controller's clips and
// parameters when it wakes, queues one motion request at a time and fires it on the next unpaused
// frame with its playback speed, and pauses and resumes the animation. On a unit whose object has
// no state machine (or one without a controller) it stays inert: parameter calls are ignored.
// Main thread only.
class AnimatorComponent : public Component {
 public:
  // Whether the state machine has a parameter of that name.
  bool HasParameter(const std::string& parameter) const { return Parameter.contains(parameter); }
  // Requests a motion at a playback speed; ignored when the state machine has no parameter named
  // after the motion. A later request in the same frame replaces this one.
  void Play(OrvModel::MotionType motionType, float motionSpeed = 1.0f);
  // Requests a motion at the speed that makes its clip last `time` seconds. Fails with
  // "找不到该动作: {0}" when there is no such clip; a speed outside 0.01 to 1000 (or not a number)
  // is logged at error level and dropped.
  void PlayInTime(OrvModel::MotionType motionType, float time);
  // Length in seconds of the motion's clip; "找不到该动作: {0}" when there is none.
  float AnimationTime(OrvModel::MotionType motionType) const;
  // Pauses (speed 0, the speed before remembered) and resumes; repeated calls do nothing.
  void PauseAnimator();
  void RunAnimator();

  // Forward to the state machine only when it has a parameter of that name.
  void SetBoolValue(const std::string& name, bool state);
  void SetFloatValue(const std::string& name, float state);
  void SetIntValue(const std::string& name, int value);
  void SetTrigger(const std::string& name);

  // Remembers the current speed in stopSpeed, then sets `speed`; ResetAnimatorSpeed goes back to
  // stopSpeed. Both do nothing without a state machine.
  void SetAnimatorSpeed(float speed);
  void ResetAnimatorSpeed();

  // The per-frame step: fires the pending request ("MotionSpeed" first, where the controller has
  // it, then the trigger). A failure drops the request and is raised as "动作播放失败: {0}" with
  // the cause inside.
  void Update();

  // The state machine of the unit's scene object while both exist; null when inert.
  Engine::Animator* Animator() const;

  // Takes the state machine of the parent unit's scene object (see AnimatorComponentAwakeSystem).
  void Awake();
  // Forgets the state machine, clips and parameters. Idempotent.
  void Dispose() override;

  // Clip lengths in seconds by clip name (a later clip of the same name replaces an earlier one).
  std::map<std::string, float> animationClips;
  // Names of the state machine's parameters.
  std::set<std::string, std::less<>> Parameter;
  // The pending request; None when nothing is pending.
  OrvModel::MotionType MotionType = OrvModel::MotionType::None;
  // Playback speed of the pending request; 1 after each fired request.
  float MontionSpeed = 1.0f;
  // Paused by PauseAnimator.
  bool isStop = false;
  // Speed remembered by PauseAnimator and SetAnimatorSpeed.
  float stopSpeed = 1.0f;

 private:
  Engine::Animator* animator_ = nullptr;
  std::weak_ptr<Engine::SceneObject> object_;
};

class AnimatorComponentAwakeSystem : public AwakeSystem<AnimatorComponent> {
 public:
  void Awake(AnimatorComponent* self) override { self->Awake(); }
};

class AnimatorComponentUpdateSystem : public UpdateSystem<AnimatorComponent> {
 public:
  void Update(AnimatorComponent* self) override { self->Update(); }
};

}  // namespace OrvModel
