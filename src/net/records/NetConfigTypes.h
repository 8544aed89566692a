#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The marked types of the connection helpers, configuration records and HTTP client (their
// lifecycle systems), in declaration order.
Assembly NetConfigTypes();

}  // namespace OrvModel
