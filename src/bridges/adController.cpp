/*
 * Carries ad requests out to native code and ad results back to gameplay. A request names a native
 * method; the answer arrives later as a message registered in Awake(), or in the editor from a
 * short tween, and ends in a callback that raises the shared result event. The busy indicator is
 * reached through its own global instance, which may be null.
 */
#include "bridges/adController.h"

#include "bridges/BridgeHelper.h"
#include "bridges/LSEventIdType.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/host/Host.h"
#include "ui/LoadingCanvasController.h"

#include <algorithm>

namespace OrvModel {

adController* adController::instance = nullptr;

namespace {

// The event carries only the bool, so a listener cannot tell from it which kind of ad finished.
void RaiseResult(bool shown) { Game::EventSystem()->Run(LSEventIdType::GuanggaoCallback, shown); }

void HideBusy() {
  if (LoadingCanvasController::instance != nullptr) LoadingCanvasController::instance->hideLoading();
}

}  // namespace

adController::~adController() {
  // Pending sequences captured `this`; without the kill one could call back into a destroyed
  // bridge.
  for (auto& pending : editorCallbacks_) pending.Kill();
  // A duplicate that lost the claim is destroyed too and must not clear the pointer to the live
  // bridge.
  if (instance == this) instance = nullptr;
}

void adController::Awake() {
  // After a failed claim this object is being destroyed, so it must return at once and registers
  // no messages.
  if (!BridgeHelper::Claim(instance, this)) return;
  RegisterMessage("callback_jili", [this](const std::string&) { callback_jili(); });
  RegisterMessage("callbackfailed_jili", [this](const std::string&) { callbackfailed_jili(); });
  RegisterMessage("callback_quanping", [this](const std::string&) { callback_quanping(); });
  RegisterMessage("callbackfailed_quanping", [this](const std::string&) { callbackfailed_quanping(); });
  RegisterMessage("callback_intel", [this](const std::string&) { callback_intel(); });
  RegisterMessage("callbackfailed_intel", [this](const std::string&) { callbackfailed_intel(); });
}

void adController::ShowBusy() {
  // Without a busy indicator (no UI yet) the request goes on without one.
  if (LoadingCanvasController::instance != nullptr) LoadingCanvasController::instance->showLoading();
}

void adController::EditorCallback(void (adController::*callback)()) {
  if (!Engine::Host::IsEditor()) return;
  // Drops sequences that have finished, so the list does not grow with every request.
  std::erase_if(editorCallbacks_, [](const Tween::Sequence& s) { return !s.IsActive(); });
  Tween::Sequence pending = Tween::Sequence::Create();
  // Each request gets its own sequence: two requests 0.01 s apart yield two results, each 0.016 s
  // after its request.
  pending.AppendInterval(EditorCallbackDelay).AppendCallback([this, callback] { (this->*callback)(); });
  editorCallbacks_.push_back(pending);
}

void adController::request_jili() {
  ShowBusy();
  BridgeHelper::CallNative("request_android_video");
  EditorCallback(&adController::callback_jili);
}

void adController::request_quanping() {
  ShowBusy();
  BridgeHelper::CallNative("request_android_quanping");
  EditorCallback(&adController::callback_quanping);
}

void adController::request_intel() { BridgeHelper::CallNative("request_android_intel"); }
void adController::request_banner() { BridgeHelper::CallNative("request_android_banner"); }
void adController::remove_banner() { BridgeHelper::CallNative("request_android_removebanner"); }

void adController::request_InfeedAd() {
  BridgeHelper::CallNative("request_android_InfeedAd");
  bannerFlag = false;
}

void adController::request_hide_InfeedAd() {
  BridgeHelper::CallNative("request_android_hideInfeedAd");
  bannerFlag = true;
}

void adController::request_loadAd() { BridgeHelper::CallNative("request_android_loadAd"); }

void adController::request_recordEvent(const std::string& EventName) {
  Engine::Console::Write(Engine::Severity::Information, "事件统计:" + EventName);
}

void adController::hideLoading() { HideBusy(); }

void adController::callback_jili() {
  // Hidden before the event is raised, so that a listener which shows the indicator again is not
  // undone here.
  HideBusy();
  RaiseResult(true);
}

void adController::callbackfailed_jili() {
  HideBusy();
  RaiseResult(false);
}

void adController::callback_quanping() {
  HideBusy();
  RaiseResult(true);
}

void adController::callbackfailed_quanping() {
  HideBusy();
  RaiseResult(false);
}

// The interstitial request never showed the indicator, so neither of its callbacks hides it; doing
// so could end another request's display.
void adController::callback_intel() { RaiseResult(true); }
void adController::callbackfailed_intel() { RaiseResult(false); }

}  // namespace OrvModel
