/*
 * Builds the Core assembly, whose single entry is the timer update system.
 */
#include "core/CoreTypes.h"

#include "core/TimerComponent.h"

namespace OrvModel {

Assembly CoreTypes() {
  Assembly types("Core");
  types.Register<TimerComponentUpdateSystem>(ObjectSystemAttribute());
  return types;
}

}  // namespace OrvModel
