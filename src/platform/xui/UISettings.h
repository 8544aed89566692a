#pragma once

#include "platform/xui/XuiTypes.h"

#include <map>
#include <string>

namespace XUI {

// Process-wide toolkit settings. Main thread only.
struct UISettings {
  // The font of text fields that name none.
  static inline std::string defaultFont = "DejaVu Sans";
  // The colour drawn below the topmost modal window.
  static inline Color modalLayerColor{0.0f, 0.0f, 0.0f, 0.4f};
  // The "ui://" URL of the pane a window shows while it waits (ShowModalWait); empty: none.
  static inline std::string windowModalWaiting;
  // Back to the defaults above (tests, a new run).
  static void Reset();
};

// Font names known to the toolkit: an alias (the name texts use) and the font family it draws
// with. An unknown name draws with itself as the family (the system picks the nearest font).
class FontRegistry {
 public:
  // Registers `family` under `alias` (replacing an earlier registration of the alias).
  static void RegisterFont(const std::string& family, const std::string& alias);
  // The family registered for `alias`, or `alias` itself.
  static std::string Resolve(const std::string& alias);
  static bool IsRegistered(const std::string& alias);
  static void Clear();
};

}  // namespace XUI
