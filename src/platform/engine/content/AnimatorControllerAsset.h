#pragma once

#include "platform/engine/content/Asset.h"

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// Kinds of state-machine parameter.
enum class AnimatorParameterType { Float, Int, Bool, Trigger };

// A parameter of the state machine with its starting value (an integer for Int, 0 or 1 for Bool,
// 0 for Trigger, which starts unset).
struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  double defaultValue = 0.0;
};

// A motion clip the controller plays, with its length in seconds.
struct AnimatorClip {
  std::string name;
  float length = 0.0f;
};

// An animation controller: the parameters and clips a state machine is built from, and the state
// (clip) it starts in.
class AnimatorControllerAsset : public Asset {
 public:
  AnimatorControllerAsset(std::string name, std::vector<AnimatorParameter> parameters, std::vector<AnimatorClip> clips,
                          std::string defaultState)
      : Asset(std::move(name)),
        parameters_(std::move(parameters)),
        clips_(std::move(clips)),
        defaultState_(std::move(defaultState)) {}

  AssetType Type() const override { return AssetType::AnimatorController; }
  const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
  // The clips in authored order; a later clip may repeat an earlier one's name.
  const std::vector<AnimatorClip>& animationClips() const { return clips_; }
  // The state entered first; empty when none was authored.
  const std::string& defaultState() const { return defaultState_; }
  void Unload() override;

 private:
  std::vector<AnimatorParameter> parameters_;
  std::vector<AnimatorClip> clips_;
  std::string defaultState_;
};

// "float", "int", "bool", "trigger" and back; false for an unknown name.
std::string_view AnimatorParameterTypeName(AnimatorParameterType type);
bool ParseAnimatorParameterType(std::string_view name, AnimatorParameterType& type);

}  // namespace Engine
