/*
 * Turns the binding tables into Lua classes and moves values between C++ and Lua. Install gives
 * every bound class an instance metatable and a global class table in one Lua state; the push
 * functions then wrap native values in LuaBox userdata with that metatable, and CheckBox unwraps
 * them. The metatables and the cache of object boxes live in the state's registry, so Install must
 * run before a box is made there. A component's box keeps the instance id it was made with, which
 * tells a recycled component from the one the script received.
 */
#include "hotfix/LuaBinding.h"

#include "core/Exception.h"
#include "hotfix/HotfixException.h"
#include "net/message/IMessage.h"

#include <array>
#include <map>
#include <string_view>
#include <utility>

namespace OrvModel {

namespace {

// Registry and table keys (their addresses are the keys).
char kClassKey;       // in a class table: the ClassBinding*
char kMetatables;     // registry: ClassBinding* -> instance metatable
char kCache;          // registry: object address -> box (weak values), so one object keeps one userdata

// Collects the members of a class and its bases, the nearest definition winning.
void Collect(const ClassBinding* binding, std::map<std::string, const BindingMember*>& members) {
  if (binding == nullptr) return;
  Collect(binding->Base(), members);
  // Bases are entered first, so the derived entry overwrites the inherited one. The name alone is
  // the key: a derived property also hides a base method of that name.
  for (const auto& member : binding->Members()) members[member.name] = &member;
}

// The member's name travels as upvalue 1 of its closure. A getter that an index function calls
// directly runs with that function's upvalues instead, so getters must not read their name there.
void PushMember(lua_State* L, const BindingMember& member, lua_CFunction fn) {
  lua_pushstring(L, member.name.c_str());
  lua_pushcclosure(L, fn, 1);
}

// __index of instances with properties: upvalue 1 methods, 2 getters, 3 the getter named "*"
// (or nil), which serves every other name (fields read by reflection), called as (self, key).
int InstanceIndex(lua_State* L) {
  // Looks up a copy of the key, because lua_rawget replaces it and a "*" getter still needs the
  // key at index 2.
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  // Getters are called directly (the stack already holds self and the key) rather than through
  // lua_call: a property read is one C call, as in a hand-written binding.
  lua_pushvalue(L, 2);
  lua_CFunction getter = nullptr;
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
    getter = lua_tocfunction(L, -1);
  } else {
    getter = lua_tocfunction(L, lua_upvalueindex(3));
    if (getter == nullptr) return 1;  // nil: no such member
  }
  lua_settop(L, 2);
  return getter(L);
}

// __newindex of instances: upvalue 1 setters.
int InstanceNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) {
    lua_pop(L, 1);
    // The catch-all setter takes (self, key, value), whereas a named setter takes (self, value).
    if (lua_getfield(L, lua_upvalueindex(1), "*") != LUA_TNIL) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 2);
      lua_pushvalue(L, 3);
      lua_call(L, 3, 0);
      return 0;
    }
    const auto* box = static_cast<LuaBox*>(lua_touserdata(L, 1));
    return luaL_error(L, "%s has no settable member '%s'", box->binding->Name().c_str(), luaL_tolstring(L, 2, nullptr));
  }
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 3);
  lua_call(L, 2, 0);
  return 0;
}

// __index / __newindex of class tables for static properties: __index has upvalue 1 the getters
// table; __newindex upvalue 1 the setters. Getters are called directly with (class table, key).
int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) return 1;
  const lua_CFunction getter = lua_tocfunction(L, -1);
  lua_settop(L, 2);
  return getter(L);
}

// The static properties of the first classes that have any, read without a table lookup or an
// upvalue: each such class gets its own __index function (StaticIndexAt<slot>), which finds its
// getters in a process-wide slot (the binding table is the same for every state) and compares the
// key's bytes with at most four names. Other keys, and classes past the slots, take StaticIndex.
struct StaticSlot {
  static constexpr int Capacity = 4;
  int count = 0;
  std::string_view names[Capacity];
  lua_CFunction getters[Capacity] = {};
};
constexpr int kStaticSlots = 16;
// Install starts again at slot 0 for each state, so an unchanged table writes the same values
// again and earlier states keep working. The names are views of the members' own strings, which
// must stay in place while any state uses them.
StaticSlot staticSlots[kStaticSlots];

// Names are short: a byte loop the compiler keeps inline beats a call to memcmp.
inline bool SameName(std::string_view name, const char* key, size_t size) {
  if (name.size() != size) return false;
  for (size_t i = 0; i < size; ++i) {
    if (name[i] != key[i]) return false;
  }
  return true;
}

template <int K>
int StaticIndexAt(lua_State* L) {
  const StaticSlot& slot = staticSlots[K];
  // A number key becomes its text in the argument's slot (a copy): no name is a number's text.
  size_t size = 0;
  const char* key = lua_tolstring(L, 2, &size);
  if (key != nullptr) {
    for (int i = 0; i < slot.count; ++i) {
      if (SameName(slot.names[i], key, size)) return slot.getters[i](L);
    }
  }
  // The closure carries the getters table as upvalue 1, just as StaticIndex expects, so the
  // fallback can run in its place.
  return StaticIndex(L);
}
template <int... K>
constexpr std::array<lua_CFunction, sizeof...(K)> StaticIndexFunctions(std::integer_sequence<int, K...>) {
  return {&StaticIndexAt<K>...};
}
// A plain C function carries no slot number of its own, so each slot has its own instantiation and
// this array maps a run-time slot to it.
constexpr auto kStaticIndexAt = StaticIndexFunctions(std::make_integer_sequence<int, kStaticSlots>());

int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) {
    return luaL_error(L, "cannot set '%s' on a runtime class", luaL_tolstring(L, 2, nullptr));
  }
  // A static setter receives the value as its only argument, without the class table.
  lua_pushvalue(L, 3);
  lua_call(L, 1, 0);
  return 0;
}

// Lua frees the userdata's memory but does not know the references held inside, so the destructor
// has to run here to release them.
int BoxGc(lua_State* L) {
  static_cast<LuaBox*>(lua_touserdata(L, 1))->~LuaBox();
  return 0;
}

// Compares native addresses. Shared values get a new userdata on each push, so two boxes of one
// message are equal only through this.
int BoxEq(lua_State* L) {
  const auto* a = static_cast<LuaBox*>(lua_touserdata(L, 1));
  const auto* b = static_cast<LuaBox*>(lua_touserdata(L, 2));
  const void* pa = a->pointer != nullptr ? a->pointer : a->object.get();
  const void* pb = b->pointer != nullptr ? b->pointer : b->object.get();
  lua_pushboolean(L, pa == pb);
  return 1;
}

// A component prints its id, and a changed id marks it as gone: a box made for id 7 whose
// component now has another id gives "Component (7) disposed".
int BoxToString(lua_State* L) {
  const auto* box = static_cast<LuaBox*>(lua_touserdata(L, 1));
  if (box->component != nullptr) {
    lua_pushfstring(L, "%s (%I)%s", box->binding->Name().c_str(), static_cast<lua_Integer>(box->instanceId),
                    box->component->InstanceId() == box->instanceId ? "" : " disposed");
  } else {
    lua_pushfstring(L, "%s: %p", box->binding->Name().c_str(), box->pointer != nullptr ? box->pointer : box->object.get());
  }
  return 1;
}

LuaBox* NewBox(lua_State* L, const ClassBinding* binding) {
  // The box is constructed before it gets its metatable, so the collector never runs BoxGc on raw
  // memory.
  auto* box = new (lua_newuserdatauv(L, sizeof(LuaBox), 0)) LuaBox();
  box->binding = binding;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kMetatables);
  lua_rawgetp(L, -1, binding);
  lua_setmetatable(L, -3);
  lua_pop(L, 1);
  return box;
}

}  // namespace

ClassBinding& ClassBinding::Method(std::string name, lua_CFunction fn, std::string signature) {
  members_.push_back({std::move(name), BindingMember::Kind::Method, fn, nullptr, std::move(signature)});
  return *this;
}
ClassBinding& ClassBinding::Property(std::string name, lua_CFunction get, lua_CFunction set, std::string signature) {
  members_.push_back({std::move(name), BindingMember::Kind::Property, get, set, std::move(signature)});
  return *this;
}
ClassBinding& ClassBinding::Function(std::string name, lua_CFunction fn, std::string signature) {
  members_.push_back({std::move(name), BindingMember::Kind::Function, fn, nullptr, std::move(signature)});
  return *this;
}
ClassBinding& ClassBinding::StaticProperty(std::string name, lua_CFunction get, lua_CFunction set, std::string signature) {
  members_.push_back({std::move(name), BindingMember::Kind::StaticProperty, get, set, std::move(signature)});
  return *this;
}

// Each class is a separate allocation, so its address survives later additions. Base pointers,
// registry keys and cached lookups all rely on that.
ClassBinding& BindingTable::Add(std::string name, const ClassBinding* base, const TypeInfo* type) {
  if (Find(name) != nullptr) throw InvalidOperationException("the class " + name + " is bound twice");
  classes_.push_back(std::make_unique<ClassBinding>(std::move(name), base, type));
  // When several classes name the same type, the first one bound is the one ForType returns.
  if (type != nullptr) byType_.try_emplace(type, classes_.back().get());
  return *classes_.back();
}

const ClassBinding* BindingTable::Find(std::string_view name) const {
  for (const auto& c : classes_) {
    if (c->Name() == name) return c.get();
  }
  return nullptr;
}

// Matches the exact type and does not try its bases; PushComponent supplies a fallback for types
// that are not bound.
const ClassBinding* BindingTable::ForType(const TypeInfo* type) const {
  const auto found = byType_.find(type);
  return found != byType_.end() ? found->second : nullptr;
}

// Prepares one state and returns the number of classes installed. The registry tables are created
// first because the loop fills the metatables table and PushBox expects the cache to exist.
int BindingTable::Install(lua_State* L) const {
  lua_newtable(L);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kMetatables);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kCache);

  int installed = 0;
  int staticSlot = 0;
  for (const auto& binding : classes_) {
    std::map<std::string, const BindingMember*> members;
    Collect(binding.get(), members);

    // The instance metatable.
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kMetatables);
    lua_newtable(L);  // metatable
    lua_newtable(L);  // methods
    lua_newtable(L);  // getters
    lua_newtable(L);  // setters
    bool hasProperties = false;
    // The stack holds metatable, methods, getters and setters, at -4 to -1. PushMember adds the
    // closure on top, so the setfield indexes are one deeper: -4 for methods, -3 for getters, -2
    // for setters.
    for (const auto& [name, member] : members) {
      if (member->kind == BindingMember::Kind::Method) {
        PushMember(L, *member, member->get);
        lua_setfield(L, -4, name.c_str());
      } else if (member->kind == BindingMember::Kind::Property) {
        hasProperties = true;
        PushMember(L, *member, member->get);
        lua_setfield(L, -3, name.c_str());
        if (member->set != nullptr) {
          PushMember(L, *member, member->set);
          lua_setfield(L, -2, name.c_str());
        }
      }
    }
    const int metatable = lua_gettop(L) - 3;
    // Takes the setters table off the stack as its upvalue, which leaves the getters on top for
    // the next step.
    lua_pushcclosure(L, InstanceNewIndex, 1);
    lua_setfield(L, metatable, "__newindex");
    // The two tables and the "*" getter, or nil, become upvalues 1 to 3 in stack order. A class
    // without properties uses its methods table as __index directly, which spares a C call for
    // each method lookup.
    if (hasProperties) {
      lua_getfield(L, -1, "*");
      lua_pushcclosure(L, InstanceIndex, 3);
    } else {
      lua_pop(L, 1);
    }
    lua_setfield(L, metatable, "__index");
    lua_pushcfunction(L, BoxGc);
    lua_setfield(L, metatable, "__gc");
    lua_pushcfunction(L, BoxEq);
    lua_setfield(L, metatable, "__eq");
    lua_pushcfunction(L, BoxToString);
    lua_setfield(L, metatable, "__tostring");
    lua_pushstring(L, binding->Name().c_str());
    lua_setfield(L, metatable, "__name");
    // Scripts that ask for the metatable get this string, and setmetatable refuses to replace it.
    lua_pushliteral(L, "locked");
    lua_setfield(L, metatable, "__metatable");
    // Stored under the binding's address, which is where NewBox looks it up.
    lua_rawsetp(L, -2, binding.get());
    lua_pop(L, 1);

    // The class table: functions, static properties, the class itself for type arguments.
    lua_newtable(L);
    lua_pushlightuserdata(L, const_cast<ClassBinding*>(binding.get()));
    // Lets CheckType recognise a class table passed as a type argument. Scripts cannot produce
    // this key from a string or number.
    lua_rawsetp(L, -2, &kClassKey);
    lua_newtable(L);  // class metatable
    lua_newtable(L);  // static getters
    lua_newtable(L);  // static setters
    // Covers the class's own members only: unlike instance members, functions and static
    // properties are not inherited from the base.
    for (const auto& member : binding->Members()) {
      if (member.kind == BindingMember::Kind::Function) {
        PushMember(L, member, member.get);
        lua_setfield(L, -5, member.name.c_str());
      } else if (member.kind == BindingMember::Kind::StaticProperty) {
        PushMember(L, member, member.get);
        lua_setfield(L, -3, member.name.c_str());
        if (member.set != nullptr) {
          PushMember(L, member, member.set);
          lua_setfield(L, -2, member.name.c_str());
        }
      }
    }
    lua_pushcclosure(L, StaticNewIndex, 1);
    lua_setfield(L, -3, "__newindex");
    // Stack: class table, class metatable, static getters.
    std::vector<const BindingMember*> statics;
    for (const auto& member : binding->Members()) {
      if (member.kind == BindingMember::Kind::StaticProperty) statics.push_back(&member);
    }
    // A class with five static properties exceeds the capacity of four; it uses StaticIndex and
    // leaves the slot for the next class that fits.
    if (!statics.empty() && staticSlot < kStaticSlots && statics.size() <= StaticSlot::Capacity) {
      StaticSlot& slot = staticSlots[staticSlot];
      slot.count = static_cast<int>(statics.size());
      for (int i = 0; i < slot.count; ++i) {
        slot.names[i] = statics[i]->name;
        slot.getters[i] = statics[i]->get;
      }
      lua_pushcclosure(L, kStaticIndexAt[staticSlot++], 1);
    } else {
      lua_pushcclosure(L, StaticIndex, 1);
    }
    lua_setfield(L, -2, "__index");
    lua_pushliteral(L, "locked");
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua_setglobal(L, binding->Name().c_str());
    ++installed;
  }
  return installed;
}

namespace Lua {

// One userdata per live object: reuse the cached one unless the component was recycled since.
void PushBox(lua_State* L, Object* object, Component* component, const ClassBinding* binding);

void PushObject(lua_State* L, Object* object, const ClassBinding* binding) {
  PushBox(L, object, object != nullptr ? dynamic_cast<Component*>(object) : nullptr, binding);
}

// For callers that already hold a Component, this saves the dynamic_cast that PushObject needs.
void PushComponentAs(lua_State* L, Component* component, const ClassBinding* binding) {
  PushBox(L, component, component, binding);
}

void PushBox(lua_State* L, Object* object, Component* component, const ClassBinding* binding) {
  if (object == nullptr) {
    lua_pushnil(L);
    return;
  }
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kCache);
  if (lua_rawgetp(L, -1, object) == LUA_TUSERDATA) {
    auto* box = static_cast<LuaBox*>(lua_touserdata(L, -1));
    // Reuse needs the same binding and, for a component, the same instance id. If an address was
    // cached with id 7 and the component there now has id 9, a new box is made, while the old one
    // keeps id 7 and goes on failing CheckBox.
    if (box->binding == binding && (component == nullptr || box->instanceId == component->InstanceId())) {
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  LuaBox* box = NewBox(L, binding);
  box->object = Ref<Object>(object);
  box->component = component;
  box->instanceId = component != nullptr ? component->InstanceId() : 0;
  // Caches a copy, overwriting a stale entry for this address, then removes the cache table so
  // that only the box remains.
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, object);
  lua_remove(L, -2);
}

void PushComponent(lua_State* L, Component* component) {
  if (component == nullptr) {
    lua_pushnil(L);
    return;
  }
  static const ClassBinding* fallback = Class("Component");
  const ClassBinding* binding = BindingTable::Instance().ForType(&component->GetType());
  PushComponentAs(L, component, binding != nullptr ? binding : fallback);
}

// The null test is on pointer, not on value. The shared_ptr only keeps the target alive, so with
// an empty one the caller must make sure the target outlives the box. Nothing is cached here.
void PushShared(lua_State* L, std::shared_ptr<void> value, void* pointer, const ClassBinding* binding) {
  if (pointer == nullptr) {
    lua_pushnil(L);
    return;
  }
  LuaBox* box = NewBox(L, binding);
  box->shared = std::move(value);
  box->pointer = pointer;
}

LuaBox* OptBox(lua_State* L, int index, const ClassBinding* binding) {
  if (lua_isnoneornil(L, index)) return nullptr;
  return CheckBox(L, index, binding);
}

// Returns only for a usable box, because the Lua error calls do not return. The userdata is read
// as a LuaBox without a further test, so other kinds of userdata must not reach bound functions.
LuaBox* CheckBox(lua_State* L, int index, const ClassBinding* binding) {
  if (lua_type(L, index) != LUA_TUSERDATA) luaL_typeerror(L, index, binding->Name().c_str());
  auto* box = static_cast<LuaBox*>(lua_touserdata(L, index));
  if (!box->binding->IsA(binding)) luaL_typeerror(L, index, binding->Name().c_str());
  // The box still points at the component after it is recycled, so only the id shows that it is no
  // longer the one the script was given.
  if (box->component != nullptr && box->component->InstanceId() != box->instanceId) {
    luaL_error(L, "the %s was disposed", box->binding->Name().c_str());
  }
  return box;
}

// Accepts either a class table, such as a component class named in a script, or a "Type" userdata
// made from a native TypeInfo.
const TypeInfo* CheckType(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TTABLE) {
    if (lua_rawgetp(L, index, &kClassKey) == LUA_TLIGHTUSERDATA) {
      const auto* binding = static_cast<const ClassBinding*>(lua_touserdata(L, -1));
      lua_pop(L, 1);
      if (binding->Type() != nullptr) return binding->Type();
      luaL_argerror(L, index, (binding->Name() + " is not a component type").c_str());
    }
    lua_pop(L, 1);
  }
  if (lua_type(L, index) == LUA_TUSERDATA) {
    static const ClassBinding* typeClass = Class("Type");
    return CheckObject<const TypeInfo>(L, index, typeClass);
  }
  luaL_typeerror(L, index, "type");
  return nullptr;
}

// Searches the classes one by one and throws for an unknown name, so repeated callers keep the
// result in a static, as ORV_CLASS does.
const ClassBinding* Class(std::string_view name) {
  const ClassBinding* binding = BindingTable::Instance().Find(name);
  if (binding == nullptr) throw InvalidOperationException("no bound class " + std::string(name));
  return binding;
}

AppDomain* Function::Domain() const {
  AppDomain* domain = ref_->Alive();
  if (domain == nullptr) throw HotfixException("the gameplay module that handed out this callback is unloaded");
  return domain;
}

// Leaves the function on the running state's stack, ready for its arguments. The domain should
// come from Domain(), which throws once the module is unloaded.
lua_State* Function::Begin(AppDomain* domain) const {
  lua_State* L = domain->Running();
  ref_->Push(L);
  return L;
}

// Pushes exactly one value whatever the input. any_cast matches exact types only, so a type not
// listed here, even a related one such as uint8_t, arrives as nil.
void PushAny(lua_State* L, const std::any& value) {
  if (!value.has_value()) {
    lua_pushnil(L);
  } else if (const auto* b = std::any_cast<bool>(&value)) {
    lua_pushboolean(L, *b);
  } else if (const auto* i = std::any_cast<int32_t>(&value)) {
    lua_pushinteger(L, *i);
  } else if (const auto* i64 = std::any_cast<int64_t>(&value)) {
    lua_pushinteger(L, *i64);
  } else if (const auto* u16 = std::any_cast<uint16_t>(&value)) {
    lua_pushinteger(L, *u16);
  } else if (const auto* u32 = std::any_cast<uint32_t>(&value)) {
    lua_pushinteger(L, *u32);
  } else if (const auto* d = std::any_cast<double>(&value)) {
    lua_pushnumber(L, *d);
  } else if (const auto* f = std::any_cast<float>(&value)) {
    lua_pushnumber(L, *f);
  } else if (const auto* s = std::any_cast<std::string>(&value)) {
    lua_pushlstring(L, s->data(), s->size());
  } else if (const auto* ref = std::any_cast<std::shared_ptr<LuaRef>>(&value)) {
    (*ref)->Push(L);
  } else if (const auto* object = std::any_cast<Ref<Object>>(&value)) {
    // Only components can be pushed from a plain object reference, as their class is found from
    // the run-time type.
    if (auto* component = dynamic_cast<Component*>(object->get())) {
      PushComponent(L, component);
    } else {
      lua_pushnil(L);
    }
  } else if (const auto* component = std::any_cast<Component*>(&value)) {
    PushComponent(L, *component);
  } else if (const auto* message = std::any_cast<MessagePtr>(&value)) {
    static const ClassBinding* messageClass = Class("Message");
    PushShared(L, *message, messageClass);
  } else {
    lua_pushnil(L);
  }
}

// Integers always come back as int64_t and other numbers as double, so an int32_t sent through
// PushAny does not return with its original type.
std::any ToAny(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
      return {};
    case LUA_TBOOLEAN:
      return static_cast<bool>(lua_toboolean(L, index));
    case LUA_TNUMBER:
      if (lua_isinteger(L, index)) return static_cast<int64_t>(lua_tointeger(L, index));
      return static_cast<double>(lua_tonumber(L, index));
    case LUA_TSTRING: {
      size_t size = 0;
      const char* text = lua_tolstring(L, index, &size);
      return std::string(text, size);
    }
    case LUA_TUSERDATA: {
      auto* box = static_cast<LuaBox*>(lua_touserdata(L, index));
      // Only boxes holding an Object give it back. A shared value, such as a message, falls
      // through and is returned as a LuaRef to its userdata.
      if (box->object) return box->object;
      break;
    }
    default:
      break;
  }
  // Tables, functions and other remaining values stay in Lua, and the result only refers to them.
  return std::make_shared<LuaRef>(L, index);
}

// Call this only from inside a catch block: the bare throw picks up the exception being handled,
// to turn its text into a Lua error prefixed with where.
void RaiseCurrent(lua_State* L, const char* where) {
  std::string text;
  try {
    throw;
  } catch (const std::exception& e) {
    text = e.what();
  }
  luaL_error(L, "%s: %s", where != nullptr ? where : "runtime call", text.c_str());
  std::abort();  // luaL_error does not return
}

}  // namespace Lua

}  // namespace OrvModel
