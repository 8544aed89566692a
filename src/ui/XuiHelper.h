#pragma once

#include "platform/xui/UIComponent.h"

#include <memory>
#include <string>

namespace OrvModel {

// Finds named UI objects below a component.
class XuiHelper {
 public:
  // Depth-first: a direct child named `childName` first, then each child component's subtree in
  // child order; null when none (or `component` is null).
  static std::shared_ptr<XUI::UIObject> GetGObj(const std::shared_ptr<XUI::UIComponent>& component,
                                                const std::string& childName);
};

}  // namespace OrvModel
