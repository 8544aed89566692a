#pragma once

#include "core/TypeInfo.h"

#include <string>

namespace OrvModel {

// Marks an event handler class for one event id; a class may carry several. Registration
// creates one handler instance per attribute.
class EventAttribute : public Attribute {
 public:
  explicit EventAttribute(std::string type) : Type(std::move(type)) {}

  // The event id.
  std::string Type;
};

}  // namespace OrvModel
