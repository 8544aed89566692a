// The direct-call bindings of the tween layer: tweens driven through module getters and setters
// (converted to the tween layer's callback types), and sequences.

#include "hotfix/Bindings.h"
#include "hotfix/LuaCallbacks.h"
#include "platform/tween/Tween.h"

namespace OrvModel {

namespace {

using namespace Lua;


// Lets Lua code build and control tweens and sequences. A tween is made from a Lua getter and
// setter converted to native callbacks, then handed back as a shared handle on which the other
// functions act. Configuring functions return the same Lua object so that calls can be chained,
// while Kill returns nothing. Tween times and sequence intervals pass this check, which allows 0
// to 1e7 seconds; the negated comparison also refuses NaN.
float CheckDuration(lua_State* L, int index) {
  const double seconds = luaL_checknumber(L, index);
  if (!(seconds >= 0) || seconds > 1e7) luaL_argerror(L, index, "a duration is 0 or more seconds");
  return static_cast<float>(seconds);
}

// Moves the tweener into a shared object. That shared ownership is what later lets
// Tweener_OnCompleteWith watch the handle through a weak pointer.
void PushTweener(lua_State* L, Tween::Tweener tweener) {
  PushShared(L, std::make_shared<Tween::Tweener>(std::move(tweener)), ORV_CLASS("Tweener"));
}

int Tween_ToFloat(lua_State* L) {
  auto getter = ToCallback<double()>(L, 1, "Tween getter");
  auto setter = ToCallback<void(float)>(L, 2, "Tween setter");
  // Both ends are required: the getter supplies the current value and the setter receives the new
  // ones. An empty callback is refused here, before a tween exists that would call it.
  if (!getter || !setter) luaL_error(L, "a tween needs a getter and a setter");
  // The Lua getter delivers a double, so this wrapper narrows it to the float the tween works
  // with.
  Tween::Getter<float> get = [getter = std::move(getter)] { return static_cast<float>(getter()); };
  // The end value is the third argument and the duration the fourth, in all three constructors.
  PushTweener(L, Tween::To<float>(std::move(get), std::move(setter), static_cast<float>(luaL_checknumber(L, 3)), CheckDuration(L, 4)));
  return 1;
}
int Tween_ToInt(lua_State* L) {
  // The callback converts directly to the tween's int type, so no wrapper is needed. The end value
  // has to fit 32 bits.
  Tween::Getter<int> getter = ToCallback<int32_t()>(L, 1, "Tween getter");
  Tween::Setter<int> setter = ToCallback<void(int32_t)>(L, 2, "Tween setter");
  if (!getter || !setter) luaL_error(L, "a tween needs a getter and a setter");
  PushTweener(L, Tween::To<int>(std::move(getter), std::move(setter), CheckInt32(L, 3), CheckDuration(L, 4)));
  return 1;
}
// Keeps double precision from getter to setter, for values that a float would round, such as
// 16777217.
int Tween_ToDouble(lua_State* L) {
  Tween::Getter<double> getter = ToCallback<double()>(L, 1, "Tween getter");
  Tween::Setter<double> setter = ToCallback<void(double)>(L, 2, "Tween setter");
  if (!getter || !setter) luaL_error(L, "a tween needs a getter and a setter");
  PushTweener(L, Tween::To<double>(std::move(getter), std::move(setter), luaL_checknumber(L, 3), CheckDuration(L, 4)));
  return 1;
}

Tween::Tweener* SelfTweener(lua_State* L) { return CheckObject<Tween::Tweener>(L, 1, ORV_CLASS("Tweener")); }
int Tweener_SetEase(lua_State* L) {
  // The position in this list is cast to Ease, so the order has to match the enumeration:
  // "OutQuad" is at 2.
  static const char* const names[] = {"Linear", "InQuad", "OutQuad", "InOutQuad", nullptr};
  SelfTweener(L)->SetEase(static_cast<Tween::Ease>(luaL_checkoption(L, 2, nullptr, names)));
  // Cuts the stack down to the object itself, which then becomes the single result. This is what
  // makes chaining work here and in the other configuring functions.
  lua_settop(L, 1);
  return 1;
}
int Tweener_SetLoops(lua_State* L) {
  SelfTweener(L)->SetLoops(CheckInt32(L, 2));
  lua_settop(L, 1);
  return 1;
}
int Tweener_OnComplete(lua_State* L) {
  SelfTweener(L)->OnComplete(ToAction(L, 2, "Tweener.OnComplete"));
  lua_settop(L, 1);
  return 1;
}
int Tweener_OnCompleteWith(lua_State* L) {
  // Takes the shared pointer instead of the raw one from SelfTweener, because a weak pointer can
  // only be made from shared ownership.
  auto tweener = CheckShared<Tween::Tweener>(L, 1, ORV_CLASS("Tweener"));
  auto callback = ToCallback<void(Tween::Tweener)>(L, 2, "Tweener.OnCompleteWith");
  // An empty std::function would throw when the tween completes, so it is refused at registration.
  if (!callback) luaL_argerror(L, 2, "a completion callback is a function");
  // The tween must not own a handle of itself (a cycle that a killed tween would never break):
  // the callback sees the module's handle while the module holds it, an empty one after.
  std::weak_ptr<Tween::Tweener> weak = tweener;
  tweener->OnComplete([callback = std::move(callback), weak] {
    // The locked pointer keeps the handle alive until the callback returns, even if the module
    // drops its own during the call.
    auto held = weak.lock();
    callback(held ? *held : Tween::Tweener());
  });
  lua_settop(L, 1);
  return 1;
}
int Tweener_Kill(lua_State* L) { return SelfTweener(L)->Kill(), 0; }
int Tweener_IsActive(lua_State* L) { return lua_pushboolean(L, SelfTweener(L)->IsActive()), 1; }
int Tweener_IsComplete(lua_State* L) { return lua_pushboolean(L, SelfTweener(L)->IsComplete()), 1; }
int Tweener_Duration(lua_State* L) { return lua_pushnumber(L, SelfTweener(L)->Duration()), 1; }

Tween::Sequence* SelfSequence(lua_State* L) { return CheckObject<Tween::Sequence>(L, 1, ORV_CLASS("Sequence")); }
int Sequence_Create(lua_State* L) {
  // Create returns the sequence by value; it is moved into a shared object that the Lua handle
  // owns.
  PushShared(L, std::make_shared<Tween::Sequence>(Tween::Sequence::Create()), ORV_CLASS("Sequence"));
  return 1;
}
int Sequence_Append(lua_State* L) {
  // Argument 2 has to be a Tweener, so one sequence cannot be nested in another through this
  // function.
  SelfSequence(L)->Append(*CheckObject<Tween::Tweener>(L, 2, ORV_CLASS("Tweener")));
  lua_settop(L, 1);
  return 1;
}
int Sequence_AppendInterval(lua_State* L) {
  // Uses the same limits as tween durations: an interval of 0 is accepted, a negative one raises
  // an error.
  SelfSequence(L)->AppendInterval(CheckDuration(L, 2));
  lua_settop(L, 1);
  return 1;
}
int Sequence_AppendCallback(lua_State* L) {
  // The text names the origin of the callback, as the other conversions here do with theirs.
  SelfSequence(L)->AppendCallback(ToAction(L, 2, "Sequence.AppendCallback"));
  lua_settop(L, 1);
  return 1;
}
int Sequence_SetLoops(lua_State* L) {
  SelfSequence(L)->SetLoops(CheckInt32(L, 2));
  lua_settop(L, 1);
  return 1;
}
int Sequence_OnComplete(lua_State* L) {
  SelfSequence(L)->OnComplete(ToAction(L, 2, "Sequence.OnComplete"));
  lua_settop(L, 1);
  return 1;
}
int Sequence_Kill(lua_State* L) { return SelfSequence(L)->Kill(), 0; }
int Sequence_IsActive(lua_State* L) { return lua_pushboolean(L, SelfSequence(L)->IsActive()), 1; }

}  // namespace

void BindTween(BindingTable& t) {
  // None of the three entries has a parent, so no lookup in the table is needed first.
  t.Add("Tween")
      .Function("ToFloat", Guarded<Tween_ToFloat>, "(getter, setter, endValue, seconds) -> Tweener")
      .Function("ToInt", Guarded<Tween_ToInt>, "(getter, setter, endValue, seconds) -> Tweener")
      .Function("ToDouble", Guarded<Tween_ToDouble>, "(getter, setter, endValue, seconds) -> Tweener");
  // The results allow chains such as Tween.ToFloat(get, set, 1,
  // 0.5):SetEase("OutQuad"):SetLoops(2).
  t.Add("Tweener")
      .Method("SetEase", Guarded<Tweener_SetEase>, "(\"Linear\" | \"InQuad\" | \"OutQuad\" | \"InOutQuad\") -> Tweener")
      .Method("SetLoops", Guarded<Tweener_SetLoops>, "(loops) -> Tweener")
      .Method("OnComplete", Guarded<Tweener_OnComplete>, "(function) -> Tweener")
      .Method("OnCompleteWith", Guarded<Tweener_OnCompleteWith>, "(function(tweener)) -> Tweener")
      .Method("Kill", Guarded<Tweener_Kill>, "()")
      .Method("IsActive", Guarded<Tweener_IsActive>, "() -> boolean")
      .Method("IsComplete", Guarded<Tweener_IsComplete>, "() -> boolean")
      .Method("Duration", Guarded<Tweener_Duration>, "() -> number");
  t.Add("Sequence")
      .Function("Create", Guarded<Sequence_Create>, "() -> Sequence")
      .Method("Append", Guarded<Sequence_Append>, "(tweener) -> Sequence")
      .Method("AppendInterval", Guarded<Sequence_AppendInterval>, "(seconds) -> Sequence")
      .Method("AppendCallback", Guarded<Sequence_AppendCallback>, "(function) -> Sequence")
      .Method("SetLoops", Guarded<Sequence_SetLoops>, "(loops) -> Sequence")
      .Method("OnComplete", Guarded<Sequence_OnComplete>, "(function) -> Sequence")
      .Method("Kill", Guarded<Sequence_Kill>, "()")
      .Method("IsActive", Guarded<Sequence_IsActive>, "() -> boolean");
}

}  // namespace OrvModel
