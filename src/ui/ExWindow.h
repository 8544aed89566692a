#pragma once

#include "platform/xui/Window.h"

#include <functional>
#include <memory>
#include <vector>

namespace OrvModel {

// Notifications of a form's window (no arguments, nothing returned).
using DoShowAnimationEvent = std::function<void()>;
using DoHideAnimationEvent = std::function<void()>;
using OnHideEvent = std::function<void()>;

// A thin wrapper around one toolkit window for forms of type Window. The window raises
// doShowAnimationEvent when it plays its show animation, doHideAnimationEvent when it plays its
// hide animation (with no handler it then hides at once) and onHideEvent once it is hidden.
class ExWindow {
 public:
  // A multicast event: handlers run in the order added. Adding and removing replace the handler
  // list in one step, so a handler may add or remove handlers while the event runs.
  template <class Handler>
  class Event {
   public:
    // Adds a handler; returns its id for Remove.
    int Add(Handler handler) {
      auto next = std::make_shared<std::vector<std::pair<int, Handler>>>(*handlers_);
      next->emplace_back(++lastId_, std::move(handler));
      handlers_ = std::move(next);
      return lastId_;
    }
    void Remove(int id) {
      auto next = std::make_shared<std::vector<std::pair<int, Handler>>>(*handlers_);
      std::erase_if(*next, [id](const auto& entry) { return entry.first == id; });
      handlers_ = std::move(next);
    }
    bool empty() const { return handlers_->empty(); }
    void Raise() const {
      const auto handlers = handlers_;
      for (const auto& entry : *handlers) entry.second();
    }

   private:
    std::shared_ptr<std::vector<std::pair<int, Handler>>> handlers_ =
        std::make_shared<std::vector<std::pair<int, Handler>>>();
    int lastId_ = 0;
  };

  ExWindow();
  virtual ~ExWindow();
  ExWindow(const ExWindow&) = delete;
  ExWindow& operator=(const ExWindow&) = delete;

  // The wrapped toolkit window.
  const std::shared_ptr<XUI::Window>& XUIWindow() const { return _window; }

  void Show() { _window->Show(); }
  void Hide() { _window->Hide(); }
  void HideImmediately() { _window->HideImmediately(); }
  // Disposes the toolkit window (and its content pane). Idempotent.
  virtual void Dispose();
  void Init() { _window->Init(); }
  void BringToFront() { _window->BringToFront(); }
  void CenterOn(XUI::UIRoot& root, bool restraint) { _window->CenterOn(root, restraint); }
  void ShowOn(XUI::UIRoot& root) { _window->ShowOn(root); }
  void ToggleStatus() { _window->ToggleStatus(); }
  void ShowModalWait() { _window->ShowModalWait(); }
  void ShowModalWait(int requestingCmd) { _window->ShowModalWait(requestingCmd); }
  bool CloseModalWait() { return _window->CloseModalWait(); }
  bool CloseModalWait(int requestingCmd) { return _window->CloseModalWait(requestingCmd); }
  void AddUISource(std::shared_ptr<XUI::IUISource> source) { _window->AddUISource(std::move(source)); }

  Event<DoHideAnimationEvent> doHideAnimationEvent;
  Event<DoShowAnimationEvent> doShowAnimationEvent;
  Event<OnHideEvent> onHideEvent;

 private:
  std::shared_ptr<XUI::Window> _window;
};

}  // namespace OrvModel
