#pragma once

#include "platform/engine/content/AnimatorControllerAsset.h"
#include "platform/engine/scene/Behaviour.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

// The animation state machine of a scene object, kept as state only: the parameters of its
// controller with their current values, and the state it plays. Every clip of the controller is
// a state of the same name; the controller's default state (else its first clip) plays when the
// controller is set.
//
// Time: each frame Update() advances the current state by the frame's delta time x `speed`
// (a negative speed runs it back, down to its start). Normalized time is the state's time divided
// by its clip's length; it goes past 1 as the clip repeats (its whole part counts the passes).
//
// Triggers: SetTrigger marks a trigger set; the next Update consumes every set trigger. If the
// trigger last set is named after a state, that state starts from its beginning in that same
// Update (other triggers are simply cleared). ResetTrigger clears one before it is consumed.
//
// Names the controller does not know (parameters, states) and calls of the wrong type
// (SetFloat on an int parameter) are errors: std::invalid_argument naming the parameter or state.
// GetBool also reads a trigger (whether it is set). Main thread only.
class Animator : public ComponentOf<Animator, Behaviour> {
 public:
  static constexpr const char* EngineTypeName = "Animator";

  // A parameter as the controller declares it.
  struct Parameter {
    std::string name;
    AnimatorParameterType type;
  };
  // A clip of the controller.
  struct ClipInfo {
    std::string name;
    float length;  // seconds
  };

  Animator() = default;
  // A copy (for Instantiate) takes the controller and speed and starts afresh from the
  // controller's defaults.
  Animator(const Animator& other);
  Animator& operator=(const Animator&) = delete;

  // The controller (may be null: then there are no parameters and no states).
  const std::shared_ptr<AnimatorControllerAsset>& controller() const { return controller_; }
  // Sets the controller: parameters go back to its defaults, pending triggers are dropped and its
  // default state starts.
  void SetController(std::shared_ptr<AnimatorControllerAsset> controller);

  // Playback speed multiplier (1 at start; 0 holds the animation). A non-finite speed holds it too.
  float speed = 1.0f;

  // The controller's parameters, in its order.
  std::vector<Parameter> parameters() const;
  int parameterCount() const { return static_cast<int>(parameters_.size()); }

  void SetFloat(const std::string& name, float value);
  float GetFloat(const std::string& name) const;
  void SetInteger(const std::string& name, int value);
  int GetInteger(const std::string& name) const;
  void SetBool(const std::string& name, bool value);
  // The value of a bool parameter, or whether a trigger is set.
  bool GetBool(const std::string& name) const;
  // Sets a trigger until the next Update consumes it (see above).
  void SetTrigger(const std::string& name);
  // Clears a trigger that has not been consumed yet.
  void ResetTrigger(const std::string& name);

  // Starts the named state at `normalizedTime` (0: its beginning).
  void Play(const std::string& stateName, float normalizedTime = 0.0f);
  // The state playing now ("" without a controller or clips); its clip has the same name.
  const std::string& currentStateName() const { return stateName_; }
  // Seconds into the current state.
  float stateTime() const { return static_cast<float>(stateTime_); }
  // Time of the current state over its clip's length (1 for a clip of no length, 0 without a state).
  float normalizedTime() const;

  // Every clip of the controller with its length, in the controller's order.
  std::vector<ClipInfo> animationClips() const;
  // The clip of the current state (none without a state).
  std::vector<ClipInfo> GetCurrentAnimatorClipInfo() const;

  // The per-frame step with the engine's frame time (the application calls it).
  void Update() override;
  // Consumes the set triggers, then advances the current state by `deltaTime` x speed.
  // A negative or non-finite delta is std::invalid_argument.
  void Update(float deltaTime);

 private:
  struct ParameterState {
    std::string name;
    AnimatorParameterType type;
    float floatValue = 0;
    int intValue = 0;
    bool boolValue = false;   // bool value, or trigger set
    uint64_t setOrder = 0;    // when the trigger was last set, to find the latest
  };

  ParameterState& Find(const std::string& name, AnimatorParameterType type);
  const ParameterState& Find(const std::string& name, AnimatorParameterType type) const;
  // The clip of that name (a later clip replaces an earlier one of the same name), or null.
  const ClipInfo* FindClip(const std::string& name) const;
  void EnterState(const ClipInfo& clip, double time);

  std::shared_ptr<AnimatorControllerAsset> controller_;
  std::vector<ParameterState> parameters_;
  std::vector<ClipInfo> clips_;
  std::string stateName_;
  double stateLength_ = 0;
  double stateTime_ = 0;
  uint64_t triggerCounter_ = 0;
};

// Registers Animator with the ComponentRegistry. Fields: "controller" (asset name of an animator
// controller), "speed" (number); missing fields keep their defaults, unknown ones are ignored.
void RegisterAnimatorComponents();

}  // namespace Engine
