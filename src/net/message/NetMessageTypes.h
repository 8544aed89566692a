#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The message subsystem's marked types in declaration order: the lifecycle systems of the opcode
// table and the dispatcher, then the runtime's message types with their opcodes.
Assembly NetMessageTypes();

}  // namespace OrvModel
