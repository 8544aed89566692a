#pragma once

#include "core/AEvent.h"
#include "scene/NumericType.h"

#include <cstdint>

namespace OrvModel {

// Handles "NumbericChange" (entity id, final numeric type, new final value): hands it to the
// root scene's NumericWatcherComponent, if there is one.
class NumericChangeEvent_NotifyWatcher : public AEvent<int64_t, NumericType, int32_t> {
 public:
  void Run(int64_t id, NumericType numericType, int32_t value) override;
};

}  // namespace OrvModel
