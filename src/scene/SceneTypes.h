#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The numeric attributes' marked types (lifecycle systems, the change handler, the watchers),
// in declaration order.
Assembly SceneNumericTypes();

// The units', movement's, camera's, animation's and sound's lifecycle systems, in declaration
// order.
Assembly SceneComponentTypes();

}  // namespace OrvModel
