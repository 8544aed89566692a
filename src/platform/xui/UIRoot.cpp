/*
 * Keeps the single UI root, sizes it in design units, and stacks windows and popups among its
 * children. The root lives in a process-wide slot that Instance() fills, Existing() only reads and
 * Reset() empties. Windows and popups are ordinary children; popups_ adds weak handles, so that
 * HidePopup can find popups without keeping them alive.
 */
#include "platform/xui/UIRoot.h"

#include "platform/engine/host/Host.h"
#include "platform/xui/Window.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace XUI {

namespace {
std::shared_ptr<UIRoot>& Slot() {
  static std::shared_ptr<UIRoot> root;
  return root;
}
}  // namespace

std::shared_ptr<UIRoot> UIRoot::Instance() {
  auto& root = Slot();
  if (!root) {
    root = std::make_shared<UIRoot>();
    root->SetName("root");
    root->ApplyScreenSize();
  }
  return root;
}

UIRoot* UIRoot::Existing() { return Slot().get(); }

void UIRoot::Reset() {
  // The slot is emptied first, so code that runs during disposal gets null from Existing(); the
  // local handle keeps the root alive until Dispose returns.
  auto root = std::exchange(Slot(), nullptr);
  if (root) root->Dispose();
}

void UIRoot::SetContentScaleFactor(int designWidth, int designHeight, ScreenMatchMode mode) {
  if (designWidth <= 0 || designHeight <= 0) {
    throw std::invalid_argument("SetContentScaleFactor: the design size must be positive, not " +
                                std::to_string(designWidth) + "x" + std::to_string(designHeight));
  }
  // On a 1920x1080 screen a 1280x800 design gives ratios 1.5 and 1.35; MatchWidthOrHeight takes
  // 1.35, and the root becomes about 1422x800 units.
  const float sx = static_cast<float>(Engine::Host::screenWidth()) / static_cast<float>(designWidth);
  const float sy = static_cast<float>(Engine::Host::screenHeight()) / static_cast<float>(designHeight);
  switch (mode) {
    case ScreenMatchMode::MatchWidthOrHeight: scaleFactor_ = std::min(sx, sy); break;
    case ScreenMatchMode::MatchWidth: scaleFactor_ = sx; break;
    case ScreenMatchMode::MatchHeight: scaleFactor_ = sy; break;
  }
  ApplyScreenSize();
}

void UIRoot::ApplyScreenSize() {
  SetSize(static_cast<float>(Engine::Host::screenWidth()) / scaleFactor_,
          static_cast<float>(Engine::Host::screenHeight()) / scaleFactor_);
}

void UIRoot::ShowPopup(const std::shared_ptr<UIObject>& popup) {
  if (!popup) return;
  std::erase_if(popups_, [&](const std::weak_ptr<UIObject>& w) { return w.expired() || w.lock() == popup; });
  // Popups draw above every form and window.
  popup->SetSortingOrder(std::numeric_limits<int32_t>::max());
  // The order is set before this call, so the popup is inserted at its final place. AddChild
  // throws on a disposed popup, which is then not recorded below.
  AddChild(popup);
  popups_.push_back(popup);
}

void UIRoot::HidePopup(const UIObject* popup) {
  for (const auto& weak : popups_) {
    auto shown = weak.lock();
    if (shown && (popup == nullptr || shown.get() == popup)) RemoveChild(shown.get(), false);
  }
  std::erase_if(popups_, [&](const std::weak_ptr<UIObject>& w) {
    auto shown = w.lock();
    return !shown || popup == nullptr || shown.get() == popup;
  });
}

bool UIRoot::hasAnyPopup() const {
  // An entry can outlast the popup's stay on the root, for instance after RemoveFromParent, so the
  // parent is checked as well.
  return std::any_of(popups_.begin(), popups_.end(), [this](const std::weak_ptr<UIObject>& w) {
    auto shown = w.lock();
    return shown && shown->parent() == this;
  });
}

void UIRoot::ShowWindow(const std::shared_ptr<Window>& window) {
  if (!window || window->isDisposed()) return;
  AddChild(window);
}

void UIRoot::HideWindowImmediately(Window* window) {
  if (window != nullptr && window->parent() == this) RemoveChild(window, false);
}

void UIRoot::BringToFront(Window* window) {
  if (window == nullptr || window->parent() != this) return;
  // Adding the window again puts it last among siblings of its own sorting order; those of a
  // higher order stay above it. The handle keeps it alive in between.
  auto handle = RemoveChild(window, false);
  AddChild(handle);
}

Window* UIRoot::TopModalWindow() const {
  const auto& children = GetChildren();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (auto* window = dynamic_cast<Window*>(it->get()); window && window->modal && window->visible()) return window;
  }
  return nullptr;
}

}  // namespace XUI
