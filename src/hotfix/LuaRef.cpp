/*
 * Holds a Lua value in its domain's registry and hands that slot over on a move, so one LuaRef
 * releases it; a weak pointer tells whether the Lua state may still be used.
 */
#include "hotfix/LuaRef.h"

#include <utility>

namespace OrvModel {

LuaRef::LuaRef(lua_State* L, int index) {
  AppDomain& domain = AppDomain::Of(L);
  domain_ = domain.weak_from_this();
  raw_ = &domain;
  // The main state is kept because L may be a coroutine that is collected before this reference.
  main_ = domain.MainState();
  lua_pushvalue(L, index);
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaRef::LuaRef(LuaRef&& other) noexcept
    : domain_(std::move(other.domain_)), raw_(std::exchange(other.raw_, nullptr)), main_(std::exchange(other.main_, nullptr)), ref_(std::exchange(other.ref_, LUA_NOREF)) {}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
  if (this != &other) {
    Reset();
    domain_ = std::move(other.domain_);
    raw_ = std::exchange(other.raw_, nullptr);
    main_ = std::exchange(other.main_, nullptr);
    ref_ = std::exchange(other.ref_, LUA_NOREF);
  }
  return *this;
}

void LuaRef::Reset() {
  if (ref_ != LUA_NOREF && !domain_.expired()) luaL_unref(main_, LUA_REGISTRYINDEX, ref_);
  ref_ = LUA_NOREF;
  domain_.reset();
  raw_ = nullptr;
  main_ = nullptr;
}

}  // namespace OrvModel
