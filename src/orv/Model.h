#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The runtime's own module: the marked types of every subsystem, concatenated in subsystem order.
// Registered under DLLType::Model at start-up.
Assembly CreateModelAssembly();

// Registers the runtime's module with the event system (Game::EventSystem()).
void RegisterModel();

}  // namespace OrvModel
