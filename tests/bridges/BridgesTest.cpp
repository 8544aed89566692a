/*
 * Drives the bridge controllers through a simulated engine host and checks what reaches the native
 * side and what comes back as events. A test picks a platform, calls a request, then steps frames;
 * a frame first delivers queued native messages and then advances tweens, so answers, the busy
 * indicator and its timeout move only when a test says so. Rewarded, full-screen and intel
 * callbacks end up as one bool event, collected in a file-level list. The host, the native call
 * list, the UI packages and the scene objects are global, so they are set up and cleared around
 * each test.
 */
#include "bridges/BridgeTypes.h"
#include "bridges/FakeNativeSide.h"
#include "bridges/LSEventIdType.h"
#include "bridges/StoreAddresses.h"
#include "bridges/adController.h"
#include "bridges/exitController.h"
#include "bridges/httpController.h"
#include "bridges/loginController.h"
#include "bridges/moregameController.h"
#include "bridges/rateController.h"
#include "bridges/umengController.h"
#include "core/AEvent.h"
#include "core/EventAttribute.h"
#include "core/Game.h"
#include "orv/Model.h"
#include "platform/engine/content/UiPackageAsset.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/host/NativeBridge.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/tween/Tween.h"
#include "platform/xui/Package.h"
#include "platform/xui/UIRoot.h"
#include "support/FrameworkFixture.h"
#include "ui/LoadingCanvasController.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace OrvModel;

namespace {

std::vector<bool> results;  // every "GuanggaoCallback" argument, in order
// The event system creates this handler from its registration, so a test has no pointer to it.
// That is why the arguments go to a namespace-level vector, which has to be cleared before a test,
// or a loop pass, counts its own results.
class RecordResults : public AEvent<bool> {
 public:
  void Run(bool shown) override { results.push_back(shown); }
};

// The wait pane of the busy indicator, in the package its URL names.
const char* kCommonPackage = R"({"format": 1, "id": "tsyxh69n", "name": "Common", "items": [
  {"id": "l30k59j", "name": "WaitPane", "type": "component", "width": 100, "height": 100}]})";

class BridgesTest : public OrvTest::FrameworkFixture {
 protected:
  // Handlers are registered before a request can raise an event, and the package is added before
  // the wait pane can be shown. The controllers come last, because `ads` copies the static
  // instance pointer, which is set once the bridge objects exist.
  void SetUp() override {
    FrameworkFixture::SetUp();
    results.clear();
    Engine::Host::Reset();
    Engine::NativeBridge::ClearCalls();
    Assembly module("Test");
    module.Register<RecordResults>(EventAttribute(LSEventIdType::GuanggaoCallback));
    RegisterModule(std::move(module));
    // The loader ignores the requested name and kind and answers with the same in-memory
    // description, so no UI files are needed on disk.
    XUI::Package::AddPackage("Common", [](const std::string&, const std::string&, XUI::ResourceKind,
                                          XUI::DestroyMethod& method) -> std::shared_ptr<Engine::EngineObject> {
      method = XUI::DestroyMethod::Unload;
      return std::make_shared<Engine::UiPackageAsset>("Common_fui", kCommonPackage);
    });
    loading = Engine::SceneObject::Create("Loading")->AddComponent<LoadingCanvasController>();
    CreateBridgeObjects();
    ads = adController::instance;
  }
  // Undoes the global state that SetUp and the tests leave behind. The scene objects go before the
  // packages and the UI root that the indicator draws on.
  void TearDown() override {
    FakeNativeSide::Uninstall();
    for (const char* name : {"Loading", "adController", "umengController", "exitController", "loginController",
                             "rateController", "moregameController"}) {
      // The lookup is guarded because a bridge object may be absent at this point; Find is
      // expected to give null then, and there is nothing to destroy.
      if (auto* object = Engine::SceneObject::Find(name)) Engine::SceneObject::Destroy(object);
    }
    Tween::Manager::KillAll();
    XUI::Package::RemoveAllPackages();
    XUI::UIRoot::Reset();
    Engine::NativeBridge::ClearCalls();
    Engine::Host::Reset();
    FrameworkFixture::TearDown();
  }

  // One frame: native callbacks are delivered, then tweens advance by `seconds`.
  void Frame(float seconds) {
    // Messages go first, so a callback that hides the indicator acts before time moves on in the
    // same frame. Frame(0) therefore delivers answers without bringing a running timeout any
    // closer.
    Engine::NativeBridge::DeliverMessages();
    Tween::Manager::Update(seconds);
  }
  // The pane pointer is null until the indicator is first shown, and a disposed pane may still be
  // referenced afterwards; both states count as hidden.
  bool BusyShown() const { return loading->_modalWaitPane && !loading->_modalWaitPane->isDisposed(); }
  // Gives the method names in call order, counted from the last ClearCalls, so several requests in
  // one test add up.
  std::vector<std::string> NativeMethods() const {
    std::vector<std::string> methods;
    for (const auto& call : Engine::NativeBridge::Calls()) methods.push_back(call.method);
    return methods;
  }

  LoadingCanvasController* loading = nullptr;
  adController* ads = nullptr;
};

TEST_F(BridgesTest, InTheEditorARewardedRequestSucceedsBy0016SecondsAndHidesTheBusyIndicator) {
  Engine::Host::SetPlatform(Engine::RuntimePlatform::LinuxEditor);
  // Both request kinds must behave alike in the editor. Clearing `results` at the start of a pass
  // keeps the first kind's success from satisfying the second.
  const std::vector<std::function<void()>> requests = {[&] { ads->request_jili(); }, [&] { ads->request_quanping(); }};
  for (const auto& request : requests) {
    results.clear();
    request();
    EXPECT_TRUE(BusyShown());
    // The two steps bracket the 0.016 s delay: after the first, 0.010 s have passed and nothing
    // may have been raised; after the second, 0.020 s have passed and exactly one success is
    // expected.
    Frame(0.010f);
    EXPECT_TRUE(results.empty()) << "not before 0.016 s";
    Frame(0.010f);
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_FALSE(BusyShown());
  }
  EXPECT_TRUE(NativeMethods().empty()) << "no native calls off Android";
}

TEST_F(BridgesTest, OffAndroidRequestsCallNothingAndRaiseNothing) {
  for (auto platform : {Engine::RuntimePlatform::Other, Engine::RuntimePlatform::IPhonePlayer}) {
    Engine::Host::SetPlatform(platform);
    // A native side that is ready to answer is installed on purpose: if a request did reach it,
    // the call would be listed and an answer could arrive in the frames below.
    FakeNativeSide::Install(FakeNativeSide::DemoScript());
    ads->request_intel();
    ads->request_jili();  // not the editor: no stand-in success either
    ads->request_banner();
    // Five frames make half a second, far beyond the 0.016 s after which the editor reports
    // success, so a simulated success on these platforms would show up in `results`.
    for (int i = 0; i < 5; ++i) Frame(0.1f);
    EXPECT_TRUE(NativeMethods().empty());
    EXPECT_TRUE(results.empty());
  }
}

TEST_F(BridgesTest, OnAndroidRequestsCallTheirNativeMethodsAndCallbacksRaiseTheResult) {
  Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
  const std::vector<std::pair<std::function<void()>, std::string>> requests = {
      {[&] { ads->request_jili(); }, "request_android_video"},
      {[&] { ads->request_quanping(); }, "request_android_quanping"},
      {[&] { ads->request_intel(); }, "request_android_intel"},
      {[&] { ads->request_banner(); }, "request_android_banner"},
      {[&] { ads->remove_banner(); }, "request_android_removebanner"},
      {[&] { ads->request_InfeedAd(); }, "request_android_InfeedAd"},
      {[&] { ads->request_hide_InfeedAd(); }, "request_android_hideInfeedAd"},
      {[&] { ads->request_loadAd(); }, "request_android_loadAd"},
  };
  std::vector<std::string> expected;
  for (const auto& [request, method] : requests) {
    request();
    expected.push_back(method);
  }
  // The call list is not cleared between requests, so comparing the whole sequence proves both
  // that a request reaches its own method and that it makes no second call.
  EXPECT_EQ(NativeMethods(), expected);

  // Native code answers with messages to the bridge's scene object.
  const std::vector<std::pair<std::string, bool>> callbacks = {
      {"callback_jili", true},        {"callbackfailed_jili", false}, {"callback_quanping", true},
      {"callbackfailed_quanping", false}, {"callback_intel", true},  {"callbackfailed_intel", false}};
  for (const auto& [callback, shown] : callbacks) {
    SCOPED_TRACE(callback);
    results.clear();
    // True for the rewarded and full-screen callbacks, whose names lack "intel". For
    // "callbackfailed_intel" the search succeeds, this is false, and the indicator is expected to
    // stay up.
    const bool busyKind = callback.find("intel") == std::string::npos;
    // The indicator is raised by hand so that hiding it can be observed, and hidden again at the
    // end of the pass so that an intel callback leaves nothing to the next one. Frame(0) adds no
    // time, so the timeout cannot be what hides it.
    loading->showLoading();
    Engine::NativeBridge::SendMessage("adController", callback, "");
    Frame(0);
    EXPECT_EQ(results, std::vector<bool>{shown});
    EXPECT_EQ(BusyShown(), !busyKind) << "only rewarded and full-screen callbacks hide the indicator";
    loading->hideLoading();
  }
}

TEST_F(BridgesTest, TheScriptedNativeSideAnswersARewardedRequestOnTheNextFrame) {
  Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
  // A script maps a native method name to a list of "object.method" messages; here the rewarded
  // request is answered with its failure callback, which must arrive as false.
  FakeNativeSide::InstallJson(R"({"request_android_video": ["adController.callbackfailed_jili"]})");
  ads->request_jili();
  EXPECT_TRUE(BusyShown());
  EXPECT_TRUE(results.empty()) << "callbacks arrive as messages, at the next frame";
  Frame(0);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_FALSE(BusyShown());

  // The rejected scripts are an array at the top level, a number as the answer, a bare string
  // without a dot, a list whose second entry has nothing before the dot, and text that breaks off.
  for (const char* bad : {"[]", R"({"m": 3})", R"({"m": "nodot"})", R"({"m": ["a.b", ".b"]})", "{"}) {
    EXPECT_THROW(FakeNativeSide::InstallJson(bad), std::invalid_argument) << bad;
  }
}

TEST_F(BridgesTest, TheBusyIndicatorIsGoneThreeSecondsAfterARequestWithoutAnswer) {
  Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
  ads->request_quanping();
  // Twenty-nine steps of 0.1 s stop at about 2.9 s, just short of the limit; the thirtieth step
  // reaches three seconds.
  for (int i = 0; i < 29; ++i) Frame(0.1f);
  EXPECT_TRUE(BusyShown());
  Frame(0.1f);
  EXPECT_FALSE(BusyShown());
  // The timeout only takes the indicator away. It reports neither success nor failure, so code
  // waiting for the event hears nothing.
  EXPECT_TRUE(results.empty());
}

TEST_F(BridgesTest, TheInFeedAdTogglesBannerFlagOnEveryPlatform) {
  for (auto platform : {Engine::RuntimePlatform::Android, Engine::RuntimePlatform::Other}) {
    Engine::Host::SetPlatform(platform);
    // Holds on the second pass only because hiding the ad in the first pass set the flag back to
    // true.
    EXPECT_TRUE(ads->bannerFlag);
    ads->request_InfeedAd();
    EXPECT_FALSE(ads->bannerFlag);
    ads->request_hide_InfeedAd();
    EXPECT_TRUE(ads->bannerFlag);
  }
  // Leaves the old controller's flag false, so the true value seen on the new one below cannot
  // have been carried over.
  ads->request_InfeedAd();
  // A new controller (after the first is gone) starts with the flag set.
  Engine::SceneObject::Destroy(Engine::SceneObject::Find("adController"));
  // Destroying the object has to clear the static pointer; otherwise the next controller would
  // count as a second instance and destroy itself. From here on `ads` refers to the destroyed
  // controller, so the test goes on with `fresh`.
  EXPECT_EQ(adController::instance, nullptr);
  auto* fresh = Engine::SceneObject::Create("adController")->AddComponent<adController>();
  EXPECT_EQ(adController::instance, fresh);
  EXPECT_TRUE(fresh->bannerFlag);
}

// A second bridge of a type destroys its own scene object; the first stays the instance and survives
// scene changes.
template <class T>
void SecondInstanceDestroysItsObject(T*& instance) {
  // The parameter is a reference to the static pointer, so this copy keeps the original value
  // while later reads of `instance` would reveal a takeover.
  T* first = instance;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->sceneObject()->IsKept());
  Engine::SceneObject* later = Engine::SceneObject::Create(std::string(T::EngineTypeName) + "2");
  // The weak handle is taken before the component is added, because adding it destroys the object
  // and `later` may not be touched afterwards. The final check accepts either outcome: the object
  // is already freed, or it still exists but is marked as not alive.
  auto handle = later->WeakHandle();
  later->AddComponent<T>();
  EXPECT_EQ(instance, first);
  EXPECT_TRUE(handle.expired() || !handle.lock()->IsAlive());
}

TEST_F(BridgesTest, EachBridgeKeepsOneInstance) {
  SecondInstanceDestroysItsObject(adController::instance);
  SecondInstanceDestroysItsObject(umengController::instance);
  SecondInstanceDestroysItsObject(exitController::instance);
  SecondInstanceDestroysItsObject(loginController::instance);
  SecondInstanceDestroysItsObject(rateController::instance);
  SecondInstanceDestroysItsObject(moregameController::instance);
}

TEST_F(BridgesTest, AnalyticsHooksForwardToTheInstalledSink) {
  // Writes each hook as a word followed by its arguments, so one list comparison covers the hook
  // called, its values and the order.
  struct Recorder : AnalyticsSink {
    std::vector<std::string> calls;
    void StartLevel(const std::string& l) override { calls.push_back("start " + l); }
    void FailLevel(const std::string& l) override { calls.push_back("fail " + l); }
    void FinishLevel(const std::string& l) override { calls.push_back("finish " + l); }
    void UmengEvent(const std::string& k) override { calls.push_back("event " + k); }
    void ItemEvent(const std::string& k) override { calls.push_back("item " + k); }
    void AchievementGetNum(int32_t n) override { calls.push_back("achievement " + std::to_string(n)); }
    void Pay(int32_t m, const std::string& k) override { calls.push_back("pay " + std::to_string(m) + " " + k); }
  };
  umengController* umeng = umengController::instance;
  // The default sink takes every hook without effect.
  umeng->StartLevel("1");
  umeng->Pay(6, "gem");
  auto recorder = std::make_shared<Recorder>();
  umengController::SetSink(recorder);
  umeng->StartLevel("1");
  umeng->FailLevel("2");
  umeng->FinishLevel("3");
  umeng->UmengEvent("open");
  umeng->ItemEvent("sofa");
  umeng->AchievementGetNum(7);
  umeng->Pay(6, "gem");
  // The sink is static and would outlive this test. Passing null detaches the recorder: the
  // "after" event must neither fail nor appear among the seven recorded calls.
  umengController::SetSink(nullptr);
  umeng->ItemEvent("after");
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start 1", "fail 2", "finish 3", "event open", "item sofa",
                                                       "achievement 7", "pay 6 gem"}));
}

TEST_F(BridgesTest, QuitRateStoreAndRecordEvent) {
  std::vector<std::string> console;
  // The listener captures a local vector by reference, so it must be removed before this test
  // returns.
  Engine::Console::SetListener([&](Engine::Severity, std::string_view text) { console.emplace_back(text); });
  ads->request_recordEvent("level_1");
  Engine::Console::SetListener(nullptr);
  EXPECT_EQ(console, std::vector<std::string>{"事件统计:level_1"});

  exitController::instance->noInternet();
  EXPECT_FALSE(Engine::Host::quitRequested());
  exitController::instance->reqExit();
  EXPECT_TRUE(Engine::Host::quitRequested());

  // Two addresses are replaced and the rest keep their defaults, so the expected list below reads
  // the Android developer page from this object instead of spelling it out.
  StoreAddresses addresses;
  addresses.GamePage = "market://details?id=com.orv.demo";
  addresses.RelatedGameIPhone = "itms-apps://itunes.apple.com/app/id1";
  StoreAddresses::Set(addresses);
  rateController::instance->rateInApp();
  Engine::Host::SetPlatform(Engine::RuntimePlatform::Other);
  moregameController::instance->moregameInApp();  // nothing off the phones
  moregameController::instance->moreDmm1();
  Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
  moregameController::instance->moregameInApp();
  Engine::Host::SetPlatform(Engine::RuntimePlatform::IPhonePlayer);
  moregameController::instance->moreDmm1();
  // Five calls were made but three addresses are expected: the rating page, the developer page on
  // Android and the related game on iPhone. The two calls made on the Other platform add nothing.
  EXPECT_EQ(Engine::Host::OpenedURLs(),
            (std::vector<std::string>{"market://details?id=com.orv.demo", addresses.DeveloperPageAndroid,
                                      "itms-apps://itunes.apple.com/app/id1"}));
  // Only the schemes of the configured addresses were allowed.
  EXPECT_EQ(Engine::Host::OpenURL("file:///etc/passwd"), Engine::Host::UrlOutcome::Refused);

  // Set must check all of its input before storing it: after the exception, the current addresses
  // are still the earlier ones, not a partly replaced set.
  StoreAddresses broken = addresses;
  broken.DeveloperPageIPhone = "not a url";
  EXPECT_THROW(StoreAddresses::Set(broken), std::invalid_argument);
  EXPECT_EQ(StoreAddresses::Current().DeveloperPageIPhone, addresses.DeveloperPageIPhone);
  // The addresses are static, so the defaults are put back for tests that run later in the same
  // process.
  StoreAddresses::Set(StoreAddresses());

  EXPECT_EQ(&httpController::Instance(), &httpController::Instance());
  EXPECT_FALSE(httpController::Instance().RecommendedPath.empty());
}

}  // namespace
