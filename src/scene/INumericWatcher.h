#pragma once

#include "core/Object.h"

#include <cstdint>

namespace OrvModel {

// Reacts to a new final value of the numeric attribute it is registered for
// (NumericWatcherAttribute); created by NumericWatcherComponent::Load.
class INumericWatcher : public virtual Object {
 public:
  // Called with the entity whose attribute changed and the attribute's new final value.
  virtual void Run(int64_t id, int32_t value) = 0;
};

}  // namespace OrvModel
