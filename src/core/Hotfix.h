#pragma once

#include "core/Action.h"
#include "core/TypeInfo.h"

#include <vector>

namespace OrvModel {

// Host of the gameplay module: the three per-frame hooks the module installs, and the module's
// types. Loading and entering the module are added by the module host.
class Hotfix {
 public:
  // Per-frame hook, called after the context drain and before the update systems.
  Action Update;
  // Late-frame hook, called before the late-update systems.
  Action LateUpdate;
  // Quit hook, called before the registry is closed.
  Action OnQuit;

  // The module's types as native code sees them; empty while no module is loaded.
  std::vector<const TypeInfo*> GetHotfixTypes() const { return hotfixTypes_; }

 private:
  std::vector<const TypeInfo*> hotfixTypes_;
};

}  // namespace OrvModel
