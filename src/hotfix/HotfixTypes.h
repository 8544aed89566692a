#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The marked types of the module host, in declaration order: the two adaptors (ILAdapterAttribute).
Assembly HotfixTypes();

}  // namespace OrvModel
