#include "ui/ExWindow.h"

namespace OrvModel {

namespace {

// The toolkit window of an ExWindow: its animation and hide hooks raise the wrapper's events.
class EventWindow : public XUI::Window {
 public:
  explicit EventWindow(ExWindow* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }

 protected:
  void DoShowAnimation() override {
    XUI::Window::DoShowAnimation();
    if (owner_ != nullptr) owner_->doShowAnimationEvent.Raise();
  }
  void DoHideAnimation() override {
    if (owner_ == nullptr || owner_->doHideAnimationEvent.empty()) {
      HideImmediately();
      return;
    }
    owner_->doHideAnimationEvent.Raise();
  }
  void OnHide() override {
    if (owner_ != nullptr) owner_->onHideEvent.Raise();
  }

 private:
  ExWindow* owner_;
};

}  // namespace

ExWindow::ExWindow() : _window(XUI::UIObject::Make<EventWindow>(this)) {}

ExWindow::~ExWindow() { Dispose(); }

void ExWindow::Dispose() {
  if (!_window) return;
  // The toolkit window may outlive the wrapper through other handles: it must not call back.
  static_cast<EventWindow*>(_window.get())->Detach();
  _window->Dispose();
}

}  // namespace OrvModel
