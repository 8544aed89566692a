#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The behaviour-tree types of the runtime module, in declaration order: the component's systems
// and the node types with their metadata.
Assembly BehaviorTypes();

}  // namespace OrvModel
