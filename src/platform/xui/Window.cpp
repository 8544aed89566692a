/*
 * Takes a window onto the root, through the loading of its sources, and off again. ShowOn adds it
 * to the root before Init starts on the sources, and SourcesLoaded calls OnInit when none is left
 * to load. Hide only starts DoHideAnimation, so an override of that has to end in HideImmediately
 * for the window to leave its parent and OnHide to run.
 */
#include "platform/xui/Window.h"

#include "platform/xui/Package.h"
#include "platform/xui/UIRoot.h"
#include "platform/xui/UISettings.h"

namespace XUI {

Window::Window() = default;
Window::~Window() = default;

void Window::SetContentPane(std::shared_ptr<UIComponent> pane) {
  if (pane == contentPane_) return;
  if (contentPane_ && contentPane_->parent() == this) RemoveChild(contentPane_.get(), false);
  contentPane_ = std::move(pane);
  if (!contentPane_) return;
  // Index 0 keeps the pane below the window's other children, such as the modal wait pane.
  AddChildAt(contentPane_, 0);
  contentPane_->SetXY(0.0f, 0.0f);
  SetSize(contentPane_->width(), contentPane_->height());
}

void Window::Show() { ShowOn(*UIRoot::Instance()); }

void Window::ShowOn(UIRoot& root) {
  if (isDisposed()) return;
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  root.ShowWindow(self);
  Init();
  if (inited_) DoShowAnimation();
}

void Window::Hide() {
  if (isShowing()) DoHideAnimation();
}

void Window::HideImmediately() {
  if (parent() == nullptr) return;
  // The parent may hold the last handle, and OnHide still has to run after the removal.
  auto keep = shared_from_this();
  if (auto* root = dynamic_cast<UIRoot*>(parent())) {
    root->HideWindowImmediately(this);
  } else {
    RemoveFromParent();
  }
  OnHide();
}

void Window::ToggleStatus() {
  if (isShowing()) {
    Hide();
  } else {
    Show();
  }
}

void Window::BringToFront() {
  if (auto* root = dynamic_cast<UIRoot*>(parent())) root->BringToFront(this);
}

void Window::CenterOn(UIRoot& root, bool restraint) {
  SetXY((root.width() - width()) / 2.0f, (root.height() - height()) / 2.0f);
  if (!restraint) return;
  auto rootHandle = std::static_pointer_cast<UIObject>(root.shared_from_this());
  SetHome(rootHandle);
}

bool Window::isShowing() const { return parent() != nullptr && !isDisposed(); }

void Window::ShowModalWait() { ShowModalWait(0); }

void Window::ShowModalWait(int requestingCmd) {
  // Zero leaves an earlier number in force: after ShowModalWait(7) and ShowModalWait(),
  // CloseModalWait(3) returns false, while CloseModalWait(7) or CloseModalWait() removes the pane.
  if (requestingCmd != 0) requestingCmd_ = requestingCmd;
  if (!modalWaitPane_ || modalWaitPane_->isDisposed()) {
    const std::string& url = UISettings::windowModalWaiting;
    modalWaitPane_ = url.empty() ? nullptr : Package::CreateObjectFromURL(url);
  }
  if (!modalWaitPane_) return;
  modalWaitPane_->SetSize(width(), height());
  modalWaitPane_->SetXY(0.0f, 0.0f);
  AddChild(modalWaitPane_);
}

bool Window::CloseModalWait() { return CloseModalWait(0); }

bool Window::CloseModalWait(int requestingCmd) {
  if (requestingCmd != 0) {
    if (requestingCmd_ != requestingCmd) return false;
  }
  requestingCmd_ = 0;
  if (modalWaitPane_ && modalWaitPane_->parent() == this) RemoveChild(modalWaitPane_.get(), false);
  return true;
}

bool Window::modalWaiting() const { return modalWaitPane_ && modalWaitPane_->parent() == this; }

void Window::AddUISource(std::shared_ptr<IUISource> source) {
  if (source) sources_.push_back(std::move(source));
}

void Window::Init() {
  if (inited_ || loading_) return;
  for (const auto& source : sources_) {
    if (source->loaded()) continue;
    // Set before Load, which may call back before it returns; while set, another Init does
    // nothing. Sources load one at a time: with two unloaded, the first one's callback finds the
    // second missing and enters Init again, and the second one's callback goes on to OnInit.
    loading_ = true;
    // Each source calls back when loaded; the last one to finish completes the initialisation.
    std::weak_ptr<UIObject> weak = weak_from_this();
    source->Load([weak] {
      auto self = weak.lock();
      if (!self) return;
      auto* window = static_cast<Window*>(self.get());
      window->SourcesLoaded();
    });
    return;
  }
  SourcesLoaded();
}

void Window::SourcesLoaded() {
  for (const auto& source : sources_) {
    if (!source->loaded()) {
      // Cleared first, or Init would return at its guard and the next source would not load.
      loading_ = false;
      Init();
      return;
    }
  }
  const bool wasLoading = loading_;
  loading_ = false;
  if (inited_) return;
  // Set before OnInit, so that a Show or Init called from inside it does not run OnInit again.
  inited_ = true;
  OnInit();
  // A window shown while its sources loaded appears now.
  if (wasLoading && isShowing()) DoShowAnimation();
}

void Window::DoShowAnimation() { OnShown(); }

void Window::DoHideAnimation() { HideImmediately(); }

void Window::Dispose() {
  if (isDisposed()) return;
  // A wait pane that is not covering the window is not among its children, so disposing the
  // children would miss it.
  if (modalWaitPane_) modalWaitPane_->Dispose();
  modalWaitPane_.reset();
  contentPane_.reset();
  sources_.clear();
  UIComponent::Dispose();
}

}  // namespace XUI
