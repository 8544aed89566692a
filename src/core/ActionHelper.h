#pragma once

#include "platform/xui/EventListener.h"

#include <functional>
#include <utility>

namespace OrvModel {

// Attaches callbacks to UI buttons.
class ActionHelper {
 public:
  // Registers `action` as a listener of a button's click event (its onClick()); each click calls
  // it with no arguments. Returns the listener id (0 when `action` is empty).
  static int Add(XUI::EventListener& buttonClickedEvent, std::function<void()> action) {
    return buttonClickedEvent.Add(std::move(action));
  }
};

}  // namespace OrvModel
