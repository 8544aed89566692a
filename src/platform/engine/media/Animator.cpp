/*
 * Tracks which clip an object plays and how far into it, without producing any pose. SetController
 * rebuilds parameters and clips from the asset and picks the first state; Play and triggers switch
 * states later through EnterState. Update settles triggers first and moves time afterwards.
 * Parameter access goes through Find, which throws on an unknown name or wrong type, while
 * FindClip returns null and leaves the decision to its caller.
 */
#include "platform/engine/media/Animator.h"

#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/loop/Time.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Engine {

namespace {

using Type = AnimatorParameterType;

[[noreturn]] void BadField(std::string_view field, std::string_view problem) {
  throw std::runtime_error("Animator field \"" + std::string(field) + "\": " + std::string(problem));
}

void ReadAnimator(Animator& animator, const boost::json::object& fields, const AssetResolver& resolve) {
  if (auto it = fields.find("speed"); it != fields.end()) {
    if (!it->value().is_number()) BadField("speed", "expected a number");
    // JSON integers are accepted as well as fractions, so 2 reads as 2.0f.
    animator.speed = static_cast<float>(it->value().to_number<double>());
  }
  auto it = fields.find("controller");
  // A missing, null or empty name leaves the animator without a controller; a name that cannot be
  // resolved to one throws.
  if (it == fields.end() || it->value().is_null()) return;
  if (!it->value().is_string()) BadField("controller", "expected a string");
  std::string name(it->value().get_string());
  if (name.empty()) return;
  if (!resolve) BadField("controller", "no asset resolver to find \"" + name + "\"");
  auto asset = resolve(name);
  if (!asset) BadField("controller", "no asset named \"" + name + "\"");
  auto controller = std::dynamic_pointer_cast<AnimatorControllerAsset>(asset);
  if (!controller) BadField("controller", "asset \"" + name + "\" is not an animator controller");
  animator.SetController(std::move(controller));
}

}  // namespace

Animator::Animator(const Animator& other) : ComponentOf(other), speed(other.speed) {
  SetController(other.controller_);
}

void Animator::SetController(std::shared_ptr<AnimatorControllerAsset> controller) {
  controller_ = std::move(controller);
  // Everything tied to the old controller goes before the null check, so a null controller leaves
  // no parameters, clips or state. An empty stateName_ marks that there is no state.
  parameters_.clear();
  clips_.clear();
  stateName_.clear();
  stateLength_ = 0;
  stateTime_ = 0;
  if (!controller_) return;
  for (const auto& declared : controller_->parameters()) {
    ParameterState state{declared.name, declared.type};
    state.floatValue = static_cast<float>(declared.defaultValue);
    // Rounds to the nearest integer with halves away from zero, so a default of 2.5 becomes 3.
    state.intValue = static_cast<int>(std::lround(declared.defaultValue));
    // Triggers start unset even when their declared default is not zero.
    state.boolValue = declared.type == Type::Bool && declared.defaultValue != 0;
    parameters_.push_back(std::move(state));
  }
  for (const auto& clip : controller_->animationClips()) clips_.push_back({clip.name, clip.length});
  if (clips_.empty()) return;
  const ClipInfo* first = FindClip(controller_->defaultState());
  // The fallback looks up the first clip by name instead of using it directly, so duplicates
  // resolve the same way everywhere: with walk 1 s, run 2 s, walk 3 s it enters walk with length
  // 3. The lookup cannot fail, as the name comes from the list.
  EnterState(first ? *first : *FindClip(clips_.front().name), 0);
}

std::vector<Animator::Parameter> Animator::parameters() const {
  std::vector<Parameter> list;
  list.reserve(parameters_.size());
  for (const auto& p : parameters_) list.push_back({p.name, p.type});
  return list;
}

Animator::ParameterState& Animator::Find(const std::string& name, Type type) {
  const auto& self = *this;
  // Casting const away is sound because this overload runs on a non-const object.
  return const_cast<ParameterState&>(self.Find(name, type));
}

const Animator::ParameterState& Animator::Find(const std::string& name, Type type) const {
  auto it = std::find_if(parameters_.begin(), parameters_.end(), [&](const auto& p) { return p.name == name; });
  if (it == parameters_.end()) throw std::invalid_argument("animator parameter \"" + name + "\" does not exist");
  // Only a bool request may match another type; SetBool has to turn triggers away itself.
  bool readsTrigger = type == Type::Bool && it->type == Type::Trigger;
  if (it->type != type && !readsTrigger) {
    throw std::invalid_argument("animator parameter \"" + name + "\" has type " +
                                std::string(AnimatorParameterTypeName(it->type)) + ", not " +
                                std::string(AnimatorParameterTypeName(type)));
  }
  return *it;
}

void Animator::SetFloat(const std::string& name, float value) { Find(name, Type::Float).floatValue = value; }

float Animator::GetFloat(const std::string& name) const { return Find(name, Type::Float).floatValue; }

void Animator::SetInteger(const std::string& name, int value) { Find(name, Type::Int).intValue = value; }

int Animator::GetInteger(const std::string& name) const { return Find(name, Type::Int).intValue; }

void Animator::SetBool(const std::string& name, bool value) {
  auto& parameter = Find(name, Type::Bool);
  if (parameter.type == Type::Trigger) {
    throw std::invalid_argument("animator parameter \"" + name + "\" has type trigger, not bool");
  }
  parameter.boolValue = value;
}

bool Animator::GetBool(const std::string& name) const { return Find(name, Type::Bool).boolValue; }

void Animator::SetTrigger(const std::string& name) {
  auto& trigger = Find(name, Type::Trigger);
  trigger.boolValue = true;
  // Setting a trigger again gives it a newer number, so it becomes the latest.
  trigger.setOrder = ++triggerCounter_;
}

void Animator::ResetTrigger(const std::string& name) { Find(name, Type::Trigger).boolValue = false; }

void Animator::Play(const std::string& stateName, float normalizedTime) {
  const ClipInfo* clip = FindClip(stateName);
  if (!clip) throw std::invalid_argument("animator state \"" + stateName + "\" does not exist");
  if (!std::isfinite(normalizedTime)) {
    throw std::invalid_argument("animator state \"" + stateName + "\": normalized time must be finite");
  }
  // Negative positions start at 0, and positions past 1 are kept: 1.5 on a 2 s clip starts at 3 s.
  EnterState(*clip, std::max(0.0, static_cast<double>(normalizedTime)) * clip->length);
}

float Animator::normalizedTime() const {
  if (stateName_.empty()) return 0.0f;
  // Avoids dividing by zero for a clip of no length.
  if (stateLength_ <= 0) return 1.0f;
  return static_cast<float>(stateTime_ / stateLength_);
}

std::vector<Animator::ClipInfo> Animator::animationClips() const { return clips_; }

std::vector<Animator::ClipInfo> Animator::GetCurrentAnimatorClipInfo() const {
  if (stateName_.empty()) return {};
  return {ClipInfo{stateName_, static_cast<float>(stateLength_)}};
}

void Animator::Update() { Update(Time::deltaTime()); }

void Animator::Update(float deltaTime) {
  // Written as a negated comparison so that NaN is rejected too.
  if (!(deltaTime >= 0) || !std::isfinite(deltaTime)) {
    throw std::invalid_argument("animator update needs a finite, non-negative delta time");
  }
  const ParameterState* latest = nullptr;
  for (auto& p : parameters_) {
    if (p.type != Type::Trigger || !p.boolValue) continue;
    // Triggers without a clip of their name do not compete: if one with a clip is set and then one
    // without, the first still starts its state.
    if (FindClip(p.name) && (!latest || p.setOrder > latest->setOrder)) latest = &p;
  }
  if (latest) EnterState(*FindClip(latest->name), 0);
  // Clears the triggers that lost as well, so none carries over to a later frame. This comes
  // before the early return, so a non-finite speed does not keep them pending.
  for (auto& p : parameters_) {
    if (p.type == Type::Trigger) p.boolValue = false;
  }
  if (stateName_.empty() || !std::isfinite(speed)) return;
  // A state entered just above also advances by this frame's time. From 0.4 s with a delta of 0.5
  // and speed -2 the sum is -0.6, which is held at 0.
  stateTime_ = std::max(0.0, stateTime_ + static_cast<double>(deltaTime) * speed);
}

const Animator::ClipInfo* Animator::FindClip(const std::string& name) const {
  // Searches from the back so that the last clip of a name wins. The returned pointer refers into
  // clips_ and is valid only until that list changes.
  auto it = std::find_if(clips_.rbegin(), clips_.rend(), [&](const auto& c) { return c.name == name; });
  return it == clips_.rend() ? nullptr : &*it;
}

void Animator::EnterState(const ClipInfo& clip, double time) {
  // Copies the name and length, so the current state does not depend on the clip entry afterwards.
  stateName_ = clip.name;
  stateLength_ = clip.length;
  stateTime_ = time;
}

void RegisterAnimatorComponents() { ComponentRegistry::Register<Animator>(ReadAnimator); }

}  // namespace Engine
