#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The UI subsystem's marked types in declaration order: the form manager's and the UI
// resources' awake systems, the form classes with their descriptors, the "LoadingBegin" handler.
Assembly UITypes();

}  // namespace OrvModel
