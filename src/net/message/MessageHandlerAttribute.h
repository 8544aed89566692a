#pragma once

#include "config/AppType.h"
#include "core/TypeInfo.h"

namespace OrvModel {

// Marks a handler class that MessageDispatherComponent creates and registers at every load.
class MessageHandlerAttribute : public Attribute {
 public:
  // A handler for no particular kind of process.
  MessageHandlerAttribute() = default;
  explicit MessageHandlerAttribute(AppType type) : type_(type) {}

  // The process kinds the handler is meant for (not consulted when loading).
  AppType Type() const { return type_; }

 private:
  AppType type_ = AppType::None;
};

}  // namespace OrvModel
