#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The content updater's marked system types, in declaration order.
Assembly ContentUpdaterTypes();

}  // namespace OrvModel
