#pragma once

#include "scene/INumericWatcher.h"

namespace OrvModel {

// The runtime's watcher of Hp; the gameplay module shows hit points itself, so it does nothing.
class NumericWatcher_Hp_ShowUI : public INumericWatcher {
 public:
  void Run(int64_t id, int32_t value) override;
};

}  // namespace OrvModel
