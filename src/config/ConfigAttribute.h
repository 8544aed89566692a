#pragma once

#include "config/AppType.h"
#include "core/TypeInfo.h"

namespace OrvModel {

// Marks a configuration table class; ConfigComponent creates and reads every marked type.
class ConfigAttribute : public Attribute {
 public:
  explicit ConfigAttribute(AppType type) : Type(type) {}

  // The process kinds the table is meant for (not used to filter when loading).
  AppType Type;
};

}  // namespace OrvModel
