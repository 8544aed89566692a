#pragma once

#include "platform/tween/Tween.h"
#include "platform/xui/Package.h"
#include "platform/xui/TranslationSource.h"
#include "platform/xui/UIRoot.h"
#include "platform/xui/UISettings.h"

namespace OrvTest {

// Leaves the UI toolkit as a fresh process has it: no tweens, packages, root, settings, fonts
// or translations left by an earlier test.
inline void ResetToolkit() {
  Tween::Manager::KillAll();
  XUI::Package::RemoveAllPackages();
  XUI::UIRoot::Reset();
  XUI::UISettings::Reset();
  XUI::FontRegistry::Clear();
  XUI::TranslationSource::Clear();
}

}  // namespace OrvTest
