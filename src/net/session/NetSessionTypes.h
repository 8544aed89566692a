#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The session layer's and client connection components' lifecycle systems, in declaration order.
Assembly NetSessionTypes();

}  // namespace OrvModel
