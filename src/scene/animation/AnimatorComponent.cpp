/*
 * Holds one pending motion request for a unit's engine state machine and fires it from Update.
 * Awake caches the clip lengths and parameter names, and the request methods and parameter setters
 * check those caches first. After Awake the engine is reached through Animator(), which confirms
 * that the state machine still exists. While paused, the pending request stays queued until
 * RunAnimator lets Update proceed.
 */
#include "scene/animation/AnimatorComponent.h"

#include "core/Exception.h"
#include "core/Log.h"
#include "platform/engine/media/Animator.h"
#include "platform/engine/scene/SceneObject.h"
#include "scene/unit/Unit.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <string>

namespace OrvModel {

namespace {

// The shortest text that reads back as the same float; "nan" whatever the sign bit.
std::string FloatText(float value) {
  if (std::isnan(value)) return "nan";
  // A float's shortest form takes far fewer than 32 characters, so the conversion cannot run out
  // of room and its error code is not checked.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

[[noreturn]] void NoSuchMotion(OrvModel::MotionType motionType) {
  throw Exception("找不到该动作: " + std::string(MotionTypeName(motionType)));
}

}  // namespace

// Clears all state before looking for a state machine, so each early return leaves the component
// inert: with an empty Parameter set, Play and the parameter setters return at once, while
// PlayInTime and AnimationTime throw because no clip is known.
void AnimatorComponent::Awake() {
  animationClips.clear();
  Parameter.clear();
  MotionType = OrvModel::MotionType::None;
  MontionSpeed = 1.0f;
  isStop = false;
  stopSpeed = 1.0f;
  animator_ = nullptr;
  object_.reset();

  const auto* unit = GetParent<Unit>();
  Engine::SceneObject* object = unit != nullptr ? unit->SceneObject() : nullptr;
  if (object == nullptr) return;
  auto* animator = object->GetComponent<Engine::Animator>();
  if (animator == nullptr || animator->controller() == nullptr) return;
  animator_ = animator;
  object_ = object->WeakHandle();
  for (const auto& clip : animator->animationClips()) animationClips.insert_or_assign(clip.name, clip.length);
  for (const auto& parameter : animator->parameters()) Parameter.insert(parameter.name);
}

// The cached raw pointer may dangle, so it is only compared with the live object's components and
// is handed out only on a match. Callers should ask again for each use instead of keeping the
// result.
Engine::Animator* AnimatorComponent::Animator() const {
  if (animator_ == nullptr) return nullptr;
  auto object = object_.lock();
  if (!object || !object->IsAlive()) return nullptr;
  // The state machine may have been removed from the object since.
  for (const auto& component : object->Components()) {
    if (component.get() == animator_) return animator_;
  }
  return nullptr;
}

void AnimatorComponent::Play(OrvModel::MotionType motionType, float motionSpeed) {
  if (!HasParameter(std::string(MotionTypeName(motionType)))) return;
  MontionSpeed = motionSpeed;
  MotionType = motionType;
}

void AnimatorComponent::PlayInTime(OrvModel::MotionType motionType, float time) {
  auto clip = animationClips.find(std::string(MotionTypeName(motionType)));
  if (clip == animationClips.end()) NoSuchMotion(motionType);
  // A 1.2 second clip asked to last 0.6 seconds plays at speed 2. A time of 0 gives infinity for a
  // clip with length, and a negative time a negative speed; both fall outside the range below, and
  // an already pending request then stays in place.
  const float motionSpeed = clip->second / time;
  // NaN (a clip of no length played in no time) fails both comparisons: it is refused too.
  if (!(motionSpeed >= 0.01f && motionSpeed <= 1000.0f)) {
    Log::Error("motionSpeed数值异常, " + FloatText(motionSpeed) + ", 此动作跳过");
    return;
  }
  MontionSpeed = motionSpeed;
  MotionType = motionType;
}

float AnimatorComponent::AnimationTime(OrvModel::MotionType motionType) const {
  auto clip = animationClips.find(std::string(MotionTypeName(motionType)));
  if (clip == animationClips.end()) NoSuchMotion(motionType);
  return clip->second;
}

void AnimatorComponent::PauseAnimator() {
  if (isStop) return;
  // Set even when there is no state machine, so Update still holds requests back until
  // RunAnimator.
  isStop = true;
  if (Engine::Animator* animator = Animator()) {
    stopSpeed = animator->speed;
    animator->speed = 0.0f;
  }
}

void AnimatorComponent::RunAnimator() {
  if (!isStop) return;
  isStop = false;
  if (Engine::Animator* animator = Animator()) animator->speed = stopSpeed;
}

void AnimatorComponent::SetBoolValue(const std::string& name, bool state) {
  if (!HasParameter(name)) return;
  if (Engine::Animator* animator = Animator()) animator->SetBool(name, state);
}

void AnimatorComponent::SetFloatValue(const std::string& name, float state) {
  if (!HasParameter(name)) return;
  if (Engine::Animator* animator = Animator()) animator->SetFloat(name, state);
}

void AnimatorComponent::SetIntValue(const std::string& name, int value) {
  if (!HasParameter(name)) return;
  if (Engine::Animator* animator = Animator()) animator->SetInteger(name, value);
}

void AnimatorComponent::SetTrigger(const std::string& name) {
  if (!HasParameter(name)) return;
  if (Engine::Animator* animator = Animator()) animator->SetTrigger(name);
}

void AnimatorComponent::SetAnimatorSpeed(float speed) {
  Engine::Animator* animator = Animator();
  if (animator == nullptr) return;
  stopSpeed = animator->speed;
  animator->speed = speed;
}

void AnimatorComponent::ResetAnimatorSpeed() {
  if (Engine::Animator* animator = Animator()) animator->speed = stopSpeed;
}

void AnimatorComponent::Update() {
  // Returning before the request is taken off keeps it pending through a pause; a newer request
  // made meanwhile replaces it.
  if (isStop || MotionType == OrvModel::MotionType::None) return;
  const OrvModel::MotionType motionType = MotionType;
  const float motionSpeed = MontionSpeed;
  // Taken off before firing: a request that fails is dropped instead of failing every frame.
  MotionType = OrvModel::MotionType::None;
  MontionSpeed = 1.0f;
  Engine::Animator* animator = Animator();
  // The request is already consumed here, so one made without a live state machine is dropped
  // rather than fired later.
  if (animator == nullptr) return;
  try {
    // The speed is set before the trigger so that the motion starts with its own speed rather than
    // the previous request's.
    if (HasParameter("MotionSpeed")) animator->SetFloat("MotionSpeed", motionSpeed);
    animator->SetTrigger(std::string(MotionTypeName(motionType)));
  } catch (...) {
    throw Exception("动作播放失败: " + std::string(MotionTypeName(motionType)), std::current_exception());
  }
}

void AnimatorComponent::Dispose() {
  // The guard makes a second call harmless. stopSpeed is left as it is, since Awake resets it.
  if (IsDisposed()) return;
  Component::Dispose();
  animator_ = nullptr;
  object_.reset();
  animationClips.clear();
  Parameter.clear();
  MotionType = OrvModel::MotionType::None;
  MontionSpeed = 1.0f;
  isStop = false;
}

}  // namespace OrvModel
