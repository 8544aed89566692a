/*
 * Translates asset types to their content-file names and back by scanning one shared table, so
 * both directions agree.
 */
#include "platform/engine/content/Asset.h"

#include <array>
#include <utility>

namespace Engine {

namespace {

// A new AssetType needs a row here and a larger count. Raising the count without adding the row
// leaves a value-initialized pair, which would make the empty name parse as Text.
constexpr std::array<std::pair<AssetType, std::string_view>, 12> kTypeNames{{
    {AssetType::Text, "text"},
    {AssetType::Template, "template"},
    {AssetType::AudioClip, "audio"},
    {AssetType::AnimatorController, "animator"},
    {AssetType::SkeletonData, "skeleton"},
    {AssetType::BundleManifest, "manifest"},
    {AssetType::UiPackage, "uipackage"},
    {AssetType::Material, "material"},
    {AssetType::Shader, "shader"},
    {AssetType::Texture2D, "texture2d"},
    {AssetType::Texture3D, "texture3d"},
    {AssetType::Sprite, "sprite"},
}};

}  // namespace

std::string_view AssetTypeName(AssetType type) {
  for (const auto& [t, name] : kTypeNames) {
    if (t == type) return name;
  }
  return "unknown";
}

// Matching is exact and case-sensitive; on failure `type` keeps the caller's value.
bool ParseAssetType(std::string_view name, AssetType& type) {
  for (const auto& [t, n] : kTypeNames) {
    if (n == name) {
      type = t;
      return true;
    }
  }
  return false;
}

}  // namespace Engine
