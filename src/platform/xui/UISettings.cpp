/*
 * Holds the font aliases in one process-wide map and restores the toolkit settings to their
 * defaults.
 */
#include "platform/xui/UISettings.h"

namespace XUI {

namespace {
std::map<std::string, std::string>& Fonts() {
  static std::map<std::string, std::string> fonts;
  return fonts;
}
}  // namespace

// These values repeat the header's initialisers, so change both together. Registered fonts are
// left alone.
void UISettings::Reset() {
  defaultFont = "DejaVu Sans";
  modalLayerColor = Color{0.0f, 0.0f, 0.0f, 0.4f};
  windowModalWaiting.clear();
}

void FontRegistry::RegisterFont(const std::string& family, const std::string& alias) { Fonts()[alias] = family; }

// Takes one step only: a family that is itself an alias is not followed.
std::string FontRegistry::Resolve(const std::string& alias) {
  const auto it = Fonts().find(alias);
  return it == Fonts().end() ? alias : it->second;
}

bool FontRegistry::IsRegistered(const std::string& alias) { return Fonts().contains(alias); }

void FontRegistry::Clear() { Fonts().clear(); }

}  // namespace XUI
