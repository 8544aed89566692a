#pragma once

#include "core/Component.h"
#include "core/Log.h"
#include "hotfix/HotfixException.h"
#include "hotfix/LuaBinding.h"
#include "net/message/IMessage.h"

#include <lua.hpp>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <type_traits>
#include <vector>

namespace Engine {
class SceneObject;
}
namespace XUI {
class UIObject;
class EventContext;
}  // namespace XUI
namespace Tween {
class Tweener;
}

namespace OrvModel {

class AChannel;
class Session;
struct Packet;

// An object made by the module (a Lua value), held for native code.
using LuaObject = std::shared_ptr<LuaRef>;

namespace Lua {

// Pushes a native value as its Lua form (the argument side of callbacks).
inline void PushValue(lua_State* L, bool v) { lua_pushboolean(L, v); }
template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
void PushValue(lua_State* L, T v) {
  lua_pushinteger(L, static_cast<lua_Integer>(v));
}
template <class T>
  requires std::is_floating_point_v<T>
void PushValue(lua_State* L, T v) {
  lua_pushnumber(L, static_cast<lua_Number>(v));
}
inline void PushValue(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
inline void PushValue(lua_State* L, const std::any& v) { PushAny(L, v); }
void PushValue(lua_State* L, const std::vector<std::any>& list);
void PushValue(lua_State* L, const std::vector<uint8_t>& bytes);
void PushValue(lua_State* L, Component* component);
void PushValue(lua_State* L, Session* session);
void PushValue(lua_State* L, AChannel* channel);
void PushValue(lua_State* L, const Packet& packet);
void PushValue(lua_State* L, const MessagePtr& message);
void PushValue(lua_State* L, Engine::SceneObject* object);
// UI toolkit values (BindXui): an object as the userdata of its kind, an event context (a copy
// whose StopPropagation is carried back by the converter), a tweener.
void PushValue(lua_State* L, XUI::UIObject* object);
void PushValue(lua_State* L, const std::shared_ptr<XUI::EventContext>& context);
void PushValue(lua_State* L, const Tween::Tweener& tweener);
inline void PushValue(lua_State* L, const LuaObject& object) {
  if (object) {
    object->Push(L);
  } else {
    lua_pushnil(L);
  }
}
void PushValue(lua_State* L, const std::vector<LuaObject>& list);

// Reads a callback's result.
template <class R>
R ReadResult(lua_State* L, int index) {
  if constexpr (std::is_same_v<R, std::any>) {
    return ToAny(L, index);
  } else if constexpr (std::is_same_v<R, bool>) {
    return lua_toboolean(L, index) != 0;
  } else if constexpr (std::is_integral_v<R>) {
    int isNumber = 0;
    const lua_Integer value = lua_tointegerx(L, index, &isNumber);
    if (!isNumber) throw HotfixException("a module callback returned a non-integer where an integer was expected");
    return static_cast<R>(value);
  } else if constexpr (std::is_floating_point_v<R>) {
    int isNumber = 0;
    const lua_Number value = lua_tonumberx(L, index, &isNumber);
    if (!isNumber) throw HotfixException("a module callback returned a non-number where a number was expected");
    return static_cast<R>(value);
  } else {
    static_assert(sizeof(R) == 0, "no conversion for this result type");
  }
}

// The readable form of a signature for messages and the registration list.
template <class Sig>
std::string SignatureName() {
  return SimpleTypeName(typeid(std::function<Sig>));
}

// Calls a held Lua function with native arguments on the domain's running thread.
template <class R, class... A>
R Invoke(const Function& function, const char* what, A... args) {
  AppDomain* domain = function.Domain();
  lua_State* L = function.Begin(domain);
  (PushValue(L, args), ...);
  if constexpr (std::is_void_v<R>) {
    domain->Call(L, static_cast<int>(sizeof...(A)), 0, what);
  } else {
    domain->Call(L, static_cast<int>(sizeof...(A)), 1, what);
    struct Pop {
      lua_State* L;
      ~Pop() { lua_pop(L, 1); }
    } pop{L};
    return ReadResult<R>(L, -1);
  }
}

template <class Sig>
struct CallbackMaker;
template <class R, class... A>
struct CallbackMaker<R(A...)> {
  static std::function<R(A...)> Make(Function function, const char* what) {
    return [function = std::move(function), what](A... args) -> R {
      return Invoke<R, std::decay_t<A>...>(function, what, args...);
    };
  }
};

// The Lua function at `index` as a native callback of signature Sig; the signature must have been
// registered with the interpreter (ILHelper.InitInterpreter), or this raises a Lua error. nil
// gives an empty callback.
template <class Sig>
std::function<Sig> ToCallback(lua_State* L, int index, const char* what = "callback") {
  if (lua_isnoneornil(L, index)) return {};
  luaL_checktype(L, index, LUA_TFUNCTION);
  const auto& registered = AppDomain::Of(L).registrations.signatures;
  if (!registered.contains(std::type_index(typeid(std::function<Sig>)))) {
    luaL_error(L, "callbacks of type %s are not registered with the interpreter", SignatureName<Sig>().c_str());
  }
  return CallbackMaker<Sig>::Make(Function(L, index), what);
}

// A parameterless callback around the Lua function at `index` (always allowed, like the hooks).
// When it fails, the module's message (file, line, source line) is logged as an error and the
// caller's frame goes on.
class GuardedAction {
 public:
  GuardedAction(lua_State* L, int index, const char* what)
      : function_((luaL_checktype(L, index, LUA_TFUNCTION), Function(L, index))), what_(what) {}
  void operator()() const {
    try {
      function_.Domain()->CallRef(function_.Ref().Index(), what_);
    } catch (const HotfixException& e) {
      Log::Error(e.Message());
    }
  }
  // The Lua function this calls.
  const Function& Target() const { return function_; }

 private:
  Function function_;
  std::string_view what_;  // measured once: the hooks run every frame
};
std::function<void()> ToAction(lua_State* L, int index, const char* what);

}  // namespace Lua

}  // namespace OrvModel
