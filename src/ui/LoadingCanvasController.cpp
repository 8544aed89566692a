/*
 * Puts a full-screen wait pane on the UI root and takes it off again by timer. showLoading builds
 * or reuses the pane and queues a tween sequence that calls hideLoading. That disposes the pane
 * but keeps the pointer, so the next showLoading tests isDisposed as well as null.
 */
#include "ui/LoadingCanvasController.h"

#include "core/Log.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/xui/Package.h"
#include "platform/xui/UIRoot.h"

#include <algorithm>
#include <limits>

namespace OrvModel {

LoadingCanvasController* LoadingCanvasController::instance = nullptr;

LoadingCanvasController::~LoadingCanvasController() {
  // The queued hides capture `this`; one left alive would call hideLoading on a freed controller.
  for (auto& hide : hides_) hide.Kill();
  if (instance == this) instance = nullptr;
}

void LoadingCanvasController::Awake() {
  if (sceneObject() == nullptr) return;
  if (instance != nullptr && instance != this) {
    // Destroyed from the next frame's tween pass, not here: the engine is still attaching this
    // controller, and outside a frame a destroyed object is freed at once.
    std::weak_ptr<Engine::SceneObject> object = sceneObject()->WeakHandle();
    Tween::Sequence later = Tween::Sequence::Create();
    later.AppendCallback([object] {
      if (auto alive = object.lock()) Engine::SceneObject::Destroy(alive.get());
    });
    hides_.push_back(later);
    return;
  }
  instance = this;
  sceneObject()->DontDestroyOnLoad();
}

void LoadingCanvasController::showLoading() {
  if (!_modalWaitPane || _modalWaitPane->isDisposed()) {
    auto root = XUI::UIRoot::Instance();
    _modalWaitPane = XUI::Package::CreateObjectFromURL(WaitPaneURL);
    if (!_modalWaitPane) {
      Log::Error(std::string("LoadingCanvasController: the wait pane ") + WaitPaneURL + " is in no loaded package");
    } else {
      _modalWaitPane->SetHome(root);
      _modalWaitPane->SetSize(root->width(), root->height());
      _modalWaitPane->AddRelation(root, XUI::RelationType::Size);
      _modalWaitPane->SetSortingOrder(std::numeric_limits<int32_t>::max());
      root->AddChild(_modalWaitPane);
    }
  }
  // Finished sequences are dropped here, so hides_ does not grow with every call.
  std::erase_if(hides_, [](const Tween::Sequence& s) { return !s.IsActive(); });
  Tween::Sequence hide = Tween::Sequence::Create();
  // Each call queues its own hide and cancels none: calls at 0 s and 2 s give hides at 3 s and 5
  // s. The hide is queued even when no pane could be made, and hideLoading then returns at its
  // null test.
  hide.AppendInterval(HideDelaySeconds).AppendCallback([this] { hideLoading(); });
  hides_.push_back(hide);
}

void LoadingCanvasController::hideLoading() {
  if (!_modalWaitPane) return;
  if (auto* root = XUI::UIRoot::Existing()) root->RemoveChild(_modalWaitPane.get(), false);
  _modalWaitPane->Dispose();
}

}  // namespace OrvModel
