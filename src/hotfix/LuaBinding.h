#pragma once

#include "core/Component.h"
#include "core/Object.h"
#include "core/TypeInfo.h"
#include "hotfix/AppDomain.h"
#include "hotfix/LuaRef.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <lua.hpp>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace OrvModel {

class ClassBinding;

// The userdata through which Lua holds a runtime value: a framework object (kept alive by a Ref;
// a component also by the instance id it had when it was handed out, checked on every use, so a
// disposed or recycled component is an error and never a dangling pointer) or a shared native
// value (messages, assets, tweens). Lua code cannot make userdata of its own, so every full
// userdata of the state is one of these.
struct LuaBox {
  const ClassBinding* binding = nullptr;
  Ref<Object> object;
  Component* component = nullptr;
  int64_t instanceId = 0;
  std::shared_ptr<void> shared;
  void* pointer = nullptr;
};

// One member of a bound class as Lua sees it.
struct BindingMember {
  enum class Kind : uint8_t { Method, Property, Function, StaticProperty };
  std::string name;
  Kind kind = Kind::Method;
  lua_CFunction get = nullptr;  // the function, or the property's getter
  lua_CFunction set = nullptr;  // the property's setter, or null (read-only)
  std::string signature;        // how the module calls it, for the API page ("(ms) -> Task<bool>")
};

// A runtime type bound for Lua: a global table of the same name holding its functions and static
// properties, and a metatable for its instances (methods per type, base members flattened in;
// `__metatable` locked, so module code can neither read nor replace it).
class ClassBinding {
 public:
  ClassBinding(std::string name, const ClassBinding* base, const TypeInfo* type)
      : name_(std::move(name)), base_(base), type_(type) {}

  const std::string& Name() const { return name_; }
  const ClassBinding* Base() const { return base_; }
  // The native type for component classes (GetComponent, AddComponent); null otherwise.
  const TypeInfo* Type() const { return type_; }
  const std::vector<BindingMember>& Members() const { return members_; }
  bool IsA(const ClassBinding* other) const {
    for (const ClassBinding* c = this; c != nullptr; c = c->base_) {
      if (c == other) return true;
    }
    return false;
  }

  ClassBinding& Method(std::string name, lua_CFunction fn, std::string signature);
  ClassBinding& Property(std::string name, lua_CFunction get, lua_CFunction set, std::string signature);
  ClassBinding& Function(std::string name, lua_CFunction fn, std::string signature);
  ClassBinding& StaticProperty(std::string name, lua_CFunction get, lua_CFunction set, std::string signature);

 private:
  std::string name_;
  const ClassBinding* base_;
  const TypeInfo* type_;
  std::vector<BindingMember> members_;
};

// Every bound class, in registration order; built once per process by the binding tables of each
// area (core, content, configuration, networking, tweens) and installed into each domain by
// ILHelper.InitInterpreter.
class BindingTable {
 public:
  static BindingTable& Instance();

  ClassBinding& Add(std::string name, const ClassBinding* base = nullptr, const TypeInfo* type = nullptr);
  const ClassBinding* Find(std::string_view name) const;
  // The class bound for a native type (the nearest bound base of a component's dynamic type is
  // not looked for: an unbound component type gets the plain "Component" class).
  const ClassBinding* ForType(const TypeInfo* type) const;
  const std::vector<std::unique_ptr<ClassBinding>>& Classes() const { return classes_; }

  // Creates the global tables and metatables of every class in L (the redirections of the
  // direct-call bindings); returns how many classes were installed.
  int Install(lua_State* L) const;

 private:
  BindingTable();
  std::vector<std::unique_ptr<ClassBinding>> classes_;
  // The first class bound for each native type (ForType runs on every component handed to Lua).
  boost::unordered_flat_map<const TypeInfo*, const ClassBinding*> byType_;
};

namespace Lua {

// Pushes a framework object as a userdata of its bound class (nil for null).
void PushObject(lua_State* L, Object* object, const ClassBinding* binding);
// The same for a component whose class is known (no type test).
void PushComponentAs(lua_State* L, Component* component, const ClassBinding* binding);
// Pushes a component as a userdata of the class bound for its dynamic type (nil for null).
void PushComponent(lua_State* L, Component* component);
// Pushes a shared native value as a userdata of `binding` (nil for null).
void PushShared(lua_State* L, std::shared_ptr<void> value, void* pointer, const ClassBinding* binding);
template <class T>
void PushShared(lua_State* L, std::shared_ptr<T> value, const ClassBinding* binding) {
  auto mutableValue = std::const_pointer_cast<std::remove_const_t<T>>(std::move(value));
  void* pointer = mutableValue.get();
  PushShared(L, std::shared_ptr<void>(std::move(mutableValue)), pointer, binding);
}

// The box at `index` if it is one of `binding` (or a class derived from it); raises a Lua error
// naming the argument otherwise. A component that was disposed since it was handed out raises
// "the <class> was disposed".
LuaBox* CheckBox(lua_State* L, int index, const ClassBinding* binding);
// The same, or null for nil.
LuaBox* OptBox(lua_State* L, int index, const ClassBinding* binding);
// The native value of the box at `index`; the class check guarantees its type.
template <class T>
T* CheckObject(lua_State* L, int index, const ClassBinding* binding) {
  LuaBox* box = CheckBox(L, index, binding);
  if constexpr (std::is_base_of_v<Component, T>) {
    if (box->component != nullptr) return static_cast<T*>(box->component);
  }
  if constexpr (std::is_base_of_v<Object, T>) {
    if (box->object) return dynamic_cast<T*>(box->object.get());
  }
  return static_cast<T*>(box->pointer);
}
template <class T>
std::shared_ptr<T> CheckShared(lua_State* L, int index, const ClassBinding* binding) {
  LuaBox* box = CheckBox(L, index, binding);
  return std::shared_ptr<T>(box->shared, static_cast<T*>(box->pointer));
}
// The native type named by a class table or a module type object at `index`.
const TypeInfo* CheckType(lua_State* L, int index);

// The class binding of a name (found once, then cached by the caller).
const ClassBinding* Class(std::string_view name);

// A Lua function held for native code. Calling it runs the function on the domain's running
// thread under the domain's guards; a Lua error becomes HotfixException.
class Function {
 public:
  Function(lua_State* L, int index) : ref_(std::make_shared<LuaRef>(L, index)) {}
  // The domain; throws HotfixException once it is gone. Not kept alive by this: a domain is never
  // destroyed while it runs (its destructor stops the program if it is).
  AppDomain* Domain() const;
  // Pushes the function onto the running thread and returns that thread.
  lua_State* Begin(AppDomain* domain) const;
  const LuaRef& Ref() const { return *ref_; }

 private:
  std::shared_ptr<LuaRef> ref_;
};

// Pushes an untyped value: numbers, booleans, texts, runtime objects and messages as their Lua
// forms, a held Lua value as itself, anything else as nil.
void PushAny(lua_State* L, const std::any& value);
// The Lua value at `index` as an untyped value (numbers as int64_t or double, texts as
// std::string, booleans, runtime objects as Ref<Object>, other Lua values as a held reference).
std::any ToAny(lua_State* L, int index);

// Raises the C++ exception being handled as a Lua error "<where>: <message>".
[[noreturn]] void RaiseCurrent(lua_State* L, const char* where);

}  // namespace Lua

// Wraps a binding so that a C++ exception becomes a Lua error naming the member; Lua's own
// errors pass through (the C++ build of Lua unwinds them as exceptions that are not std::exception).
// Getters called directly from __index have no name upvalue; their errors name the runtime call.
template <int (*F)(lua_State*)>
int Guarded(lua_State* L) {
  try {
    return F(L);
  } catch (const std::exception&) {
    Lua::RaiseCurrent(L, lua_type(L, lua_upvalueindex(1)) == LUA_TSTRING ? lua_tostring(L, lua_upvalueindex(1)) : nullptr);
  }
}

}  // namespace OrvModel
