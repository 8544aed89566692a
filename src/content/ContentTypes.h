#pragma once

#include "core/Assembly.h"

namespace OrvModel {

// The bundle manager's lifecycle systems, in declaration order, for the runtime module.
Assembly ContentResourceTypes();
// Makes ReferenceCollector nameable in templates (call once at start-up).
void RegisterContentEngineComponents();

}  // namespace OrvModel
