#pragma once

#include "core/TypeInfo.h"
#include "scene/NumericType.h"

namespace OrvModel {

// Marks a watcher class for one numeric attribute; a class may carry several, and gets one
// instance per attribute.
class NumericWatcherAttribute : public Attribute {
 public:
  explicit NumericWatcherAttribute(::OrvModel::NumericType type) : NumericType(type) {}

  // The attribute whose changes the class watches.
  ::OrvModel::NumericType NumericType;
};

}  // namespace OrvModel
