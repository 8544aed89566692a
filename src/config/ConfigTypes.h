#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The configuration subsystem's marked types (lifecycle systems, tables), in declaration order.
Assembly ConfigTypes();

}  // namespace OrvModel
