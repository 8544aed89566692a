// The direct-call bindings of the platform bridges: ads, analytics, login, store pages and quit.
// Each bridge is a class of functions acting on its live instance (an error while none is awake);
// the bindings are generated from one template per argument shape.

#include "bridges/adController.h"
#include "bridges/exitController.h"
#include "bridges/loginController.h"
#include "bridges/moregameController.h"
#include "bridges/rateController.h"
#include "bridges/umengController.h"
#include "hotfix/Bindings.h"

namespace OrvModel {

namespace {

using namespace Lua;

// Looks the instance up on each call, so no pointer to a bridge is kept between calls. luaL_error
// does not return, which is why the dereference after it needs no else branch.
template <class T>
T& Bridge(lua_State* L) {
  if (T::instance == nullptr) luaL_error(L, "no %s is awake", T::EngineTypeName);
  return *T::instance;
}
// The member function is a template argument, so each instantiation is a plain C function that
// needs no upvalue to know its target: Call<exitController, &exitController::reqExit> is the whole
// binding of reqExit.
template <class T, void (T::*M)()>
int Call(lua_State* L) {
  (Bridge<T>(L).*M)();
  return 0;
}
template <class T, void (T::*M)(const std::string&)>
int CallText(lua_State* L) {
  // The text is at index 1 because these are functions without a self. It is read before the
  // bridge is looked up, so a wrong argument is reported even while no instance is awake.
  const std::string text = CheckString(L, 1);
  (Bridge<T>(L).*M)(text);
  return 0;
}
template <class T, void (T::*M)(int32_t)>
int CallInt(lua_State* L) {
  // The value has to fit 32 bits, because the bridge method takes an int32_t while a Lua integer
  // has 64.
  const int32_t value = CheckInt32(L, 1);
  (Bridge<T>(L).*M)(value);
  return 0;
}
// The one question that does not go through Bridge, so a script can ask it first and skip a call
// that would raise an error.
template <class T>
int IsAwake(lua_State* L) {
  return lua_pushboolean(L, T::instance != nullptr), 1;
}
// Written out by hand because an integer followed by a string fits none of the templates above.
int Umeng_Pay(lua_State* L) {
  const int32_t money = CheckInt32(L, 1);
  const std::string item = CheckString(L, 2);
  Bridge<umengController>(L).Pay(money, item);
  return 0;
}
// bannerFlag is a data member and not a method, so it needs its own getter and setter. Both still
// raise an error through Bridge while no adController is awake.
int Ad_BannerFlag(lua_State* L) { return lua_pushboolean(L, Bridge<adController>(L).bannerFlag), 1; }
int Ad_SetBannerFlag(lua_State* L) {
  // A static setter is called with the value alone.
  Bridge<adController>(L).bannerFlag = lua_toboolean(L, 1) != 0;
  return 0;
}

}  // namespace

// The text after each function describes its arguments, and nothing here compares it with the
// template chosen, so change the two together: Call goes with no argument, CallText with one
// string, CallInt with one integer.
void BindBridges(BindingTable& t) {
  t.Add("adController")
      .Function("IsAwake", Guarded<IsAwake<adController>>, "() -> boolean")
      .Function("request_jili", Guarded<Call<adController, &adController::request_jili>>, "() (rewarded video; \"GuanggaoCallback\" answers)")
      .Function("request_quanping", Guarded<Call<adController, &adController::request_quanping>>, "() (full-screen video)")
      .Function("request_intel", Guarded<Call<adController, &adController::request_intel>>, "() (interstitial)")
      .Function("request_banner", Guarded<Call<adController, &adController::request_banner>>, "()")
      .Function("remove_banner", Guarded<Call<adController, &adController::remove_banner>>, "()")
      .Function("request_InfeedAd", Guarded<Call<adController, &adController::request_InfeedAd>>, "()")
      .Function("request_hide_InfeedAd", Guarded<Call<adController, &adController::request_hide_InfeedAd>>, "()")
      .Function("request_loadAd", Guarded<Call<adController, &adController::request_loadAd>>, "()")
      .Function("request_recordEvent", Guarded<CallText<adController, &adController::request_recordEvent>>, "(eventName)")
      .Function("hideLoading", Guarded<Call<adController, &adController::hideLoading>>, "()")
      .StaticProperty("bannerFlag", Guarded<Ad_BannerFlag>, Guarded<Ad_SetBannerFlag>, "boolean");
  // The level methods go through CallText, so a level is passed as text; AchievementGetNum is the
  // entry here that takes a lone integer.
  t.Add("umengController")
      .Function("IsAwake", Guarded<IsAwake<umengController>>, "() -> boolean")
      .Function("StartLevel", Guarded<CallText<umengController, &umengController::StartLevel>>, "(level)")
      .Function("FailLevel", Guarded<CallText<umengController, &umengController::FailLevel>>, "(level)")
      .Function("FinishLevel", Guarded<CallText<umengController, &umengController::FinishLevel>>, "(level)")
      .Function("UmengEvent", Guarded<CallText<umengController, &umengController::UmengEvent>>, "(key)")
      .Function("ItemEvent", Guarded<CallText<umengController, &umengController::ItemEvent>>, "(key)")
      .Function("AchievementGetNum", Guarded<CallInt<umengController, &umengController::AchievementGetNum>>, "(count)")
      .Function("Pay", Guarded<Umeng_Pay>, "(money, itemKey)");
  t.Add("exitController")
      .Function("IsAwake", Guarded<IsAwake<exitController>>, "() -> boolean")
      .Function("reqExit", Guarded<Call<exitController, &exitController::reqExit>>, "()");
  t.Add("loginController")
      .Function("IsAwake", Guarded<IsAwake<loginController>>, "() -> boolean")
      .Function("reqLogin", Guarded<Call<loginController, &loginController::reqLogin>>, "()");
  t.Add("rateController")
      .Function("IsAwake", Guarded<IsAwake<rateController>>, "() -> boolean")
      .Function("rateInApp", Guarded<Call<rateController, &rateController::rateInApp>>, "()");
  t.Add("moregameController")
      .Function("IsAwake", Guarded<IsAwake<moregameController>>, "() -> boolean")
      .Function("moregameInApp", Guarded<Call<moregameController, &moregameController::moregameInApp>>, "()")
      .Function("moreDmm1", Guarded<Call<moregameController, &moregameController::moreDmm1>>, "()");
}

}  // namespace OrvModel
