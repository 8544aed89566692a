#pragma once

#include "platform/engine/scene/Behaviour.h"
#include "platform/tween/Tween.h"
#include "platform/xui/UIObject.h"

#include <memory>
#include <vector>

namespace OrvModel {

// The process-wide busy indicator: a full-screen wait pane above every form, shown while the
// game waits (for an advertisement, for instance) and hidden 3 seconds after each showLoading.
// A behaviour on one scene object of the start scene; a second controller destroys its own
// scene object. Main thread only.
class LoadingCanvasController : public Engine::Behaviour {
 public:
  ~LoadingCanvasController() override;

  // Becomes `instance` and survives scene changes; when there is one already, its scene object
  // is destroyed in the next frame.
  void Awake() override;

  // Shows the wait pane (made from "ui://tsyxh69nl30k59j" when there is none or it was
  // disposed), then hides it 3 seconds later.
  void showLoading();
  // Removes the pane from the UI root and disposes it; the next showLoading makes a new one.
  void hideLoading();

  // The wait pane; may be empty or disposed.
  std::shared_ptr<XUI::UIObject> _modalWaitPane;
  // The first controller created.
  static LoadingCanvasController* instance;

  static constexpr const char* WaitPaneURL = "ui://tsyxh69nl30k59j";
  static constexpr float HideDelaySeconds = 3.0f;

 private:
  std::vector<Tween::Sequence> hides_;
};

}  // namespace OrvModel
