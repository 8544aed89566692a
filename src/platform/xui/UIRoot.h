#pragma once

#include "platform/xui/UIComponent.h"

#include <memory>

namespace XUI {

class Window;

// The top of the UI tree: sized from the host screen divided by the content scale factor, so that
// its width and height are in design units. Holds the forms, windows and popups on screen.
// One per process, created on first use. Main thread only.
class UIRoot : public UIComponent {
 public:
  // The root, created on first use (sized from the host screen at scale 1).
  static std::shared_ptr<UIRoot> Instance();
  // The root if it exists, else null (no creation).
  static UIRoot* Existing();
  // Disposes the root and everything on it; the next Instance() starts afresh (tests, a new run).
  static void Reset();

  // Sets the content scale factor from a design size: MatchWidthOrHeight takes the smaller of
  // screen width / design width and screen height / design height, so the design fits on screen.
  // Then resizes the root to screen size / factor. Design sizes must be positive
  // (std::invalid_argument).
  void SetContentScaleFactor(int designWidth, int designHeight, ScreenMatchMode mode);
  // Screen pixels per design unit (1 until set).
  float contentScaleFactor() const { return scaleFactor_; }
  // Reads the host screen size again and resizes the root (screen size / factor).
  void ApplyScreenSize();

  // Shows `popup` above everything (added as the last child), then keeps it there until
  // HidePopup; showing it again keeps the same object.
  void ShowPopup(const std::shared_ptr<UIObject>& popup);
  // Removes one popup (null: all of them) from the root; not disposed.
  void HidePopup(const UIObject* popup = nullptr);
  bool hasAnyPopup() const;

  // Window management: Window::Show goes through here.
  void ShowWindow(const std::shared_ptr<Window>& window);
  void HideWindowImmediately(Window* window);
  void BringToFront(Window* window);
  // Whether a shown modal window is on the root (the modal layer is then drawn below the top one).
  Window* TopModalWindow() const;

  const char* KindName() const override { return "root"; }

 private:
  std::vector<std::weak_ptr<UIObject>> popups_;
  float scaleFactor_ = 1.0f;
};

}  // namespace XUI
