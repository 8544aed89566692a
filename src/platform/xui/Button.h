#pragma once

#include "platform/xui/UIComponent.h"

#include <string>

namespace XUI {

// A component that reacts to clicks and shows a title. When it has a text field child named
// "title", the title is that field's text.
class Button : public UIComponent {
 public:
  std::string title() const;
  void SetTitle(std::string title);
  const char* KindName() const override { return "button"; }

 private:
  std::string title_;
};

}  // namespace XUI
