#pragma once

#include "platform/xui/UIComponent.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace XUI {

class UIRoot;

// Something a window needs loaded before it initialises (a package, for instance).
class IUISource {
 public:
  virtual ~IUISource() = default;
  virtual const std::string& fileName() const = 0;
  virtual bool loaded() const = 0;
  // Starts loading; `done` runs once it is loaded (at once when loading is synchronous).
  virtual void Load(std::function<void()> done) = 0;
};

// A component shown on the UI root with a content pane: shown and hidden (with overridable show
// and hide animations), brought to front, centred, and covered by a modal wait pane while the
// game waits for something. Init loads the window's UI sources, then calls OnInit; Show calls
// Init first and plays the show animation once initialised.
class Window : public UIComponent {
 public:
  Window();
  ~Window() override;

  // The pane the window shows (sized to it); replacing it removes the old pane (not disposed).
  std::shared_ptr<UIComponent> contentPane() const { return contentPane_; }
  void SetContentPane(std::shared_ptr<UIComponent> pane);

  // Shows on the UI root.
  void Show();
  void ShowOn(UIRoot& root);
  // Plays the hide animation (by default: hides at once) when shown.
  void Hide();
  // Takes the window off the root now, then calls OnHide.
  void HideImmediately();
  // Toggles between shown and hidden.
  void ToggleStatus();
  // Moves the window above the other windows of the root.
  void BringToFront();
  // Centres on the root; with `restraint` the window keeps following the root's size.
  void CenterOn(UIRoot& root, bool restraint);
  bool isShowing() const;

  // Covers the window with the modal wait pane (UISettings::windowModalWaiting); a non-zero
  // request number is remembered, and only a CloseModalWait with the same number (or none)
  // removes the pane.
  void ShowModalWait();
  void ShowModalWait(int requestingCmd);
  // Removes the wait pane; false when a request number was given that is not the one waited for.
  bool CloseModalWait();
  bool CloseModalWait(int requestingCmd);
  bool modalWaiting() const;

  // Adds a source that Init loads first.
  void AddUISource(std::shared_ptr<IUISource> source);
  // Loads the UI sources not yet loaded, then calls OnInit once; true once initialised.
  void Init();
  bool isInited() const { return inited_; }

  // A modal window dims everything below it with the modal layer colour.
  bool modal = false;

  void Dispose() override;
  const char* KindName() const override { return "window"; }

 protected:
  virtual void OnInit() {}
  virtual void OnShown() {}
  virtual void OnHide() {}
  // Called by Show once initialised; by default calls OnShown.
  virtual void DoShowAnimation();
  // Called by Hide; by default hides at once.
  virtual void DoHideAnimation();

 private:
  void SourcesLoaded();

  std::shared_ptr<UIComponent> contentPane_;
  std::shared_ptr<UIObject> modalWaitPane_;
  std::vector<std::shared_ptr<IUISource>> sources_;
  int requestingCmd_ = 0;
  bool inited_ = false;
  bool loading_ = false;
};

}  // namespace XUI
