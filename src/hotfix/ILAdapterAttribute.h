#pragma once

#include "core/TypeInfo.h"

namespace OrvModel {

// Marks a runtime type as an adaptor that lets module classes implement a native interface;
// ILHelper.InitInterpreter registers an instance of every such type of the runtime's module.
class ILAdapterAttribute : public Attribute {};

}  // namespace OrvModel
