/*
 * Empties a controller's data on unload, and converts parameter types to names and back through
 * one shared table.
 */
#include "platform/engine/content/AnimatorControllerAsset.h"

#include <array>
#include <utility>

namespace Engine {

namespace {

// A new enum value needs a row here and a larger array size; without the row its name comes out as
// "unknown".
constexpr std::array<std::pair<AnimatorParameterType, std::string_view>, 4> kParameterTypeNames{{
    {AnimatorParameterType::Float, "float"},
    {AnimatorParameterType::Int, "int"},
    {AnimatorParameterType::Bool, "bool"},
    {AnimatorParameterType::Trigger, "trigger"},
}};

}  // namespace

void AnimatorControllerAsset::Unload() {
  Asset::Unload();
  parameters_.clear();
  clips_.clear();
  defaultState_.clear();
}

std::string_view AnimatorParameterTypeName(AnimatorParameterType type) {
  for (const auto& [t, name] : kParameterTypeNames) {
    if (t == type) return name;
  }
  return "unknown";
}

// The match is exact, so "Float" fails; on failure `type` keeps its previous value.
bool ParseAnimatorParameterType(std::string_view name, AnimatorParameterType& type) {
  for (const auto& [t, n] : kParameterTypeNames) {
    if (n == name) {
      type = t;
      return true;
    }
  }
  return false;
}

}  // namespace Engine
