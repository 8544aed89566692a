/*
 * Keeps a button's title both in its "title" text field child, when there is one, and in a private
 * copy that title() falls back to.
 */
#include "platform/xui/Button.h"

#include "platform/xui/TextField.h"

namespace XUI {

std::string Button::title() const {
  if (auto child = GetChild("title")) {
    if (auto field = child->asTextField()) return field->text();
  }
  return title_;
}

void Button::SetTitle(std::string title) {
  if (auto child = GetChild("title")) {
    if (auto field = child->asTextField()) {
      field->SetText(title);
    }
  }
  title_ = std::move(title);
}

}  // namespace XUI
