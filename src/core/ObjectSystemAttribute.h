#pragma once

#include "core/TypeInfo.h"

namespace OrvModel {

// Marks a lifecycle system class: module registration creates one instance and enters it in the
// registry of every system kind it implements.
class ObjectSystemAttribute : public Attribute {};

}  // namespace OrvModel
