#pragma once

#include "platform/engine/scene/Behaviour.h"
#include "platform/engine/scene/Component.h"
#include "platform/tween/Tween.h"

#include <string>
#include <vector>

namespace OrvModel {

// The advertising bridge: requests go to the phone's native ad functions by method name (Android
// only); results come back as native callbacks ("callback_jili", "callbackfailed_jili", and the
// same for "quanping" and "intel") and are handed to gameplay as the event "GuanggaoCallback"
// with true (shown to the end) or false. Rewarded and full-screen requests show the busy
// indicator, which either callback of that kind hides. In the desktop editor those two requests
// succeed by themselves 0.016 s later. Holds no queue and no retry. Main thread only.
class adController : public Engine::ComponentOf<adController, Engine::Behaviour> {
 public:
  static constexpr const char* EngineTypeName = "adController";
  // Seconds until the editor's stand-in success of a rewarded or full-screen request.
  static constexpr float EditorCallbackDelay = 0.016f;

  ~adController() override;
  // Applies the single-instance rule and registers the native callbacks.
  void Awake() override;

  void request_jili();          // rewarded video
  void request_quanping();      // full-screen video
  void request_intel();         // interstitial
  void request_banner();
  void remove_banner();
  void request_InfeedAd();      // in-feed ad; clears bannerFlag on every platform
  void request_hide_InfeedAd(); // sets bannerFlag again on every platform
  void request_loadAd();        // preload
  // Writes "事件统计:<EventName>" to the console log.
  void request_recordEvent(const std::string& EventName);
  void hideLoading();

  void callback_jili();
  void callbackfailed_jili();
  void callback_quanping();
  void callbackfailed_quanping();
  void callback_intel();
  void callbackfailed_intel();

  // The live bridge (null until one wakes).
  static adController* instance;
  // False after an in-feed ad was requested, true after it was hidden; gameplay reads and writes it.
  bool bannerFlag = true;

 private:
  void ShowBusy();
  void EditorCallback(void (adController::*callback)());
  std::vector<Tween::Sequence> editorCallbacks_;
};

}  // namespace OrvModel
