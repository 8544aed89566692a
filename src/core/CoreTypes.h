#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The core framework's marked types (lifecycle systems, event handlers), in declaration order.
Assembly CoreTypes();

}  // namespace OrvModel
