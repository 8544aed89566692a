#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The runtime's own module: the marked types of every subsystem, concatenated in subsystem order.
// Registered under DLLType::Model at start-up.
Assembly CreateModelAssembly();

// Makes the engine-side component types of the runtime nameable in templates (audio, animator,
// ReferenceCollector, camera).
void RegisterEngineComponents();

// Registers the engine components, then the runtime's module with the event system.
void RegisterModel();

}  // namespace OrvModel
