#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The numeric attributes' marked types (lifecycle systems, the change handler, the watchers),
// in declaration order.
Assembly SceneNumericTypes();

}  // namespace OrvModel
