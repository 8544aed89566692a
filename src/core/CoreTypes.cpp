#include "core/CoreTypes.h"

namespace OrvModel {

Assembly CoreTypes() {
  Assembly types("Core");
  // Core systems are listed here as they are added (timers, context).
  return types;
}

}  // namespace OrvModel
