#pragma once

#include "hotfix/AppDomain.h"

#include <lua.hpp>

#include <memory>

namespace OrvModel {

// A Lua value kept alive in the registry of its domain; released when this goes away (move-only).
// Refers to the domain weakly: once the domain is gone the reference is inert.
class LuaRef {
 public:
  LuaRef() = default;
  // References the value at `index` of L (any thread of the domain).
  LuaRef(lua_State* L, int index);
  LuaRef(LuaRef&& other) noexcept;
  LuaRef& operator=(LuaRef&& other) noexcept;
  LuaRef(const LuaRef&) = delete;
  LuaRef& operator=(const LuaRef&) = delete;
  ~LuaRef() { Reset(); }

  // Pushes the value onto L, which must belong to the same domain.
  void Push(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, ref_); }
  // The domain, or null when it is gone.
  std::shared_ptr<AppDomain> Domain() const { return domain_.lock(); }
  // The domain while it lives, without taking a reference (a load, no atomic update).
  AppDomain* Alive() const { return domain_.expired() ? nullptr : raw_; }
  bool IsSet() const { return ref_ != LUA_NOREF && ref_ != LUA_REFNIL; }
  int Index() const { return ref_; }
  void Reset();

 private:
  std::weak_ptr<AppDomain> domain_;
  AppDomain* raw_ = nullptr;
  lua_State* main_ = nullptr;
  int ref_ = LUA_NOREF;
};

}  // namespace OrvModel
