// The direct-call bindings of the core framework: registry, log, components and entities, the
// module host, events, timers, cancellation, tasks, keyed collections, JSON and FloatInteger.

#include "core/CancellationToken.h"
#include "core/ComponentFactory.h"
#include "core/DoubleMap.h"
#include "core/Entity.h"
#include "core/EventAttribute.h"
#include "core/EventProxy.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Hotfix.h"
#include "core/IdGenerater.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/TimeHelper.h"
#include "core/TimerComponent.h"
#include "core/UnOrderMultiMap.h"
#include "hotfix/Bindings.h"
#include "hotfix/FloatInteger.h"
#include "hotfix/LuaCallbacks.h"
#include "hotfix/LuaTask.h"
#include "net/message/MessageAttribute.h"
#include "net/message/MessageHandlerAttribute.h"

#include <boost/json.hpp>

#include <cmath>
#include <cstring>
#include <new>

namespace OrvModel {

namespace {

using namespace Lua;


// --- Component, Entity, Scene ---------------------------------------------------------------

int Component_InstanceId(lua_State* L) {
  lua_pushinteger(L, CheckObject<Component>(L, 1, ORV_CLASS("Component"))->InstanceId());
  return 1;
}
int Component_IsDisposed(lua_State* L) {
  // Asking is allowed on a disposed component: it is the one question with a safe answer.
  if (lua_type(L, 1) != LUA_TUSERDATA) luaL_typeerror(L, 1, "Component");
  // The box is read directly instead of through CheckObject, so that a disposed component still
  // gets an answer. The type test before it matters, because lua_touserdata gives null for a value
  // that is not a userdata.
  auto* box = static_cast<LuaBox*>(lua_touserdata(L, 1));
  // A box without a component pointer holds some other kind of object, which has no InstanceId to
  // compare.
  if (box->component == nullptr) luaL_typeerror(L, 1, "Component");
  // The box remembers the InstanceId that belonged to the component it was made for. If the box
  // holds 41 and the object now has 57, the object no longer is the component the script was
  // given, and the answer is true.
  lua_pushboolean(L, box->component->InstanceId() != box->instanceId);
  return 1;
}
int Component_Dispose(lua_State* L) {
  if (lua_type(L, 1) != LUA_TUSERDATA) luaL_typeerror(L, 1, "Component");
  auto* box = static_cast<LuaBox*>(lua_touserdata(L, 1));
  if (box->component == nullptr) luaL_typeerror(L, 1, "Component");
  // Disposing twice does nothing, and neither does disposing what was already recycled.
  if (box->component->InstanceId() == box->instanceId) box->component->Dispose();
  return 0;
}
int Component_Parent(lua_State* L) {
  PushComponent(L, CheckObject<Component>(L, 1, ORV_CLASS("Component"))->Parent());
  return 1;
}
// The result can be passed on wherever a type is expected, such as GetComponent or
// ComponentFactory.Create.
int Component_GetType(lua_State* L) {
  Lua::PushType(L, &CheckObject<Component>(L, 1, ORV_CLASS("Component"))->GetType());
  return 1;
}
int ComponentWithId_Id(lua_State* L) {
  lua_pushinteger(L, CheckObject<ComponentWithId>(L, 1, ORV_CLASS("ComponentWithId"))->Id);
  return 1;
}
int Entity_GetComponent(lua_State* L) {
  auto* entity = CheckObject<Entity>(L, 1, ORV_CLASS("Entity"));
  PushComponent(L, entity->GetComponent(*CheckType(L, 2)));
  return 1;
}
int Entity_AddComponent(lua_State* L) {
  auto* entity = CheckObject<Entity>(L, 1, ORV_CLASS("Entity"));
  PushComponent(L, entity->AddComponent(*CheckType(L, 2)));
  return 1;
}
int Entity_RemoveComponent(lua_State* L) {
  CheckObject<Entity>(L, 1, ORV_CLASS("Entity"))->RemoveComponent(*CheckType(L, 2));
  return 0;
}
int Entity_GetComponents(lua_State* L) {
  // The list is a local copy, so the loop does not depend on the entity's own collection while Lua
  // allocates.
  const auto children = CheckObject<Entity>(L, 1, ORV_CLASS("Entity"))->GetComponents();
  lua_createtable(L, static_cast<int>(children.size()), 0);
  for (size_t i = 0; i < children.size(); ++i) {
    PushComponent(L, children[i].get());
    // Lua lists start at 1, so element 0 goes to index 1. lua_rawseti pops the value, which leaves
    // the table on top for the next round.
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}
int Scene_new(lua_State* L) {
  // This Ref holds the scene only until the function returns; after that the scene lives by the
  // reference that goes with the userdata.
  Ref<Scene> scene = MakeRef<Scene>();
  PushObject(L, scene.get(), ORV_CLASS("Scene"));
  return 1;
}
int ComponentFactory_Create(lua_State* L) {
  // The component starts without a parent, unlike one made by Entity.AddComponent.
  PushComponent(L, ComponentFactory::CreateWithParent(*CheckType(L, 1), nullptr));
  return 1;
}
int IdGenerater_GenerateId(lua_State* L) {
  lua_pushinteger(L, IdGenerater::GenerateId());
  return 1;
}
int TimeHelper_Now(lua_State* L) {
  lua_pushinteger(L, TimeHelper::Now());
  return 1;
}

// --- Game, Log ------------------------------------------------------------------------------

int Game_Scene(lua_State* L) {
  PushComponentAs(L, Game::Scene(), ORV_CLASS("Scene"));
  return 1;
}
int Game_EventSystem(lua_State* L) {
  // This shared_ptr constructor takes its ownership from an empty pointer, so the result points at
  // the event system without owning it and collecting the userdata deletes nothing. The event
  // system therefore has to outlive the userdata.
  PushShared(L, std::shared_ptr<EventSystem>(std::shared_ptr<void>(), Game::EventSystem()), ORV_CLASS("EventSystem"));
  return 1;
}
int Game_Hotfix(lua_State* L) {
  // Non-owning in the same way as in Game_EventSystem.
  PushShared(L, std::shared_ptr<Hotfix>(std::shared_ptr<void>(), Game::Hotfix()), ORV_CLASS("Hotfix"));
  return 1;
}
// luaL_tolstring accepts any value and honours __tostring, so numbers, tables and nil can be
// logged without converting them first. The text is copied because the C pointer belongs to a
// string on the Lua stack.
std::string LogText(lua_State* L) { return luaL_tolstring(L, 1, nullptr); }
int Log_Trace(lua_State* L) { return Log::Trace(LogText(L)), 0; }
int Log_Debug(lua_State* L) { return Log::Debug(LogText(L)), 0; }
int Log_Info(lua_State* L) { return Log::Info(LogText(L)), 0; }
int Log_Warning(lua_State* L) { return Log::Warning(LogText(L)), 0; }
int Log_Error(lua_State* L) { return Log::Error(LogText(L)), 0; }

// --- Hotfix ---------------------------------------------------------------------------------

Action* HookSlot(Hotfix* hotfix, const char* name) {
  // Returns the address of the live field, so the getter reads and the setter assigns the same
  // place.
  if (std::strcmp(name, "Update") == 0) return &hotfix->Update;
  if (std::strcmp(name, "LateUpdate") == 0) return &hotfix->LateUpdate;
  // Any name but the two above ends here, so a further hook needs its own comparison before it is
  // registered in BindCore.
  return &hotfix->OnQuit;
}

// A hook that native code installed, as a Lua function that calls it: a C closure whose upvalue
// is a userdata holding a copy of the Action.
char kNativeHookMeta;
// Only the destructor runs, since the memory itself belongs to Lua. Without this call whatever the
// Action owns would not be released.
int NativeHookGc(lua_State* L) {
  static_cast<Action*>(lua_touserdata(L, 1))->~Action();
  return 0;
}
int NativeHookCall(lua_State* L) {
  // Runs a copy, so the Action being executed is separate from the one stored in the userdata.
  const Action hook = *static_cast<const Action*>(lua_touserdata(L, lua_upvalueindex(1)));
  hook();
  return 0;
}
void PushNativeHook(lua_State* L, const Action& hook) {
  // The Action is constructed in place in memory that Lua owns. This comes before the metatable is
  // attached, so __gc cannot run on bytes that are not yet an Action.
  new (lua_newuserdatauv(L, sizeof(Action), 0)) Action(hook);
  // The metatable is kept in the registry under the address of kNativeHookMeta. Only the address
  // matters; it cannot clash with a string key. The table is made on the first call in each Lua
  // state and reused afterwards.
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kNativeHookMeta) == LUA_TNIL) {
    // Removes the nil that the failed lookup pushed, so the new table takes its place just above
    // the userdata.
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, NativeHookGc);
    // Lua marks an object for finalization when its metatable is set, so __gc has to be in the
    // table before lua_setmetatable below.
    lua_setfield(L, -2, "__gc");
    // With a __metatable field, getmetatable gives a script this string instead of the table, and
    // setmetatable raises an error.
    lua_pushliteral(L, "locked");
    lua_setfield(L, -2, "__metatable");
    // lua_rawsetp pops one value, so a second reference is pushed first and stays for
    // lua_setmetatable.
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kNativeHookMeta);
  }
  lua_setmetatable(L, -2);
  // The closure takes the userdata off the stack as its upvalue 1, so the copied Action lives as
  // long as the function the script holds.
  lua_pushcclosure(L, Guarded<NativeHookCall>, 1);
}

// The hook as it is now: nil when empty, the Lua function when a module of this domain set it,
// and otherwise (native code replaced it) a function that calls what native code installed.
int Hotfix_GetHook(lua_State* L) {
  // Getters are called straight from __index with (self, key): the key is the hook's name.
  const char* name = luaL_checkstring(L, 2);
  const Action& hook = *HookSlot(CheckObject<Hotfix>(L, 1, ORV_CLASS("Hotfix")), name);
  if (!hook) {
    lua_pushnil(L);
    return 1;
  }
  // Gives null unless the Action wraps a GuardedAction, which is how a hook set from Lua is told
  // from one set by native code.
  const auto* guarded = hook.Target<GuardedAction>();
  // A GuardedAction alone is not enough: its function must also be alive in the domain of this
  // state. One that belongs to another domain is not pushed here and is wrapped like a native hook
  // instead.
  if (guarded != nullptr && guarded->Target().Ref().Alive() == &AppDomain::Of(L)) {
    guarded->Target().Ref().Push(L);
    return 1;
  }
  PushNativeHook(L, hook);
  return 1;
}
int Hotfix_SetHook(lua_State* L) {
  // The setter gets its hook name from upvalue 1, while the getter gets it as argument 2; here
  // argument 2 is the new value. Assigning nil stores an empty Action, which Hotfix_GetHook reads
  // back as nil.
  const char* name = lua_tostring(L, lua_upvalueindex(1));
  auto* hotfix = CheckObject<Hotfix>(L, 1, ORV_CLASS("Hotfix"));
  *HookSlot(hotfix, name) = lua_isnil(L, 2) ? Action() : Action(GuardedAction(L, 2, name));
  return 0;
}
int Hotfix_GetHotfixTypes(lua_State* L) {
  const auto types = CheckObject<Hotfix>(L, 1, ORV_CLASS("Hotfix"))->GetHotfixTypes();
  lua_createtable(L, static_cast<int>(types.size()), 0);
  for (size_t i = 0; i < types.size(); ++i) {
    Lua::PushType(L, types[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

// --- Type -----------------------------------------------------------------------------------

const TypeInfo* SelfType(lua_State* L) { return CheckObject<const TypeInfo>(L, 1, ORV_CLASS("Type")); }
int Type_Name(lua_State* L) { return lua_pushstring(L, SelfType(L)->Name().c_str()), 1; }
int Type_FullName(lua_State* L) { return lua_pushstring(L, SelfType(L)->FullName().c_str()), 1; }
// Builds a new list with one small table per attribute. An event attribute of type "X" followed by
// a message handler gives {{Kind="EventAttribute", Type="X"}, {Kind="MessageHandlerAttribute"}}.
int Type_Attributes(lua_State* L) {
  const auto& attributes = SelfType(L)->Attributes();
  lua_createtable(L, static_cast<int>(attributes.size()), 0);
  lua_Integer n = 0;
  for (const auto& attribute : attributes) {
    lua_newtable(L);
    if (const auto* event = dynamic_cast<const EventAttribute*>(attribute.get())) {
      lua_pushliteral(L, "EventAttribute");
      lua_setfield(L, -2, "Kind");
      lua_pushstring(L, event->Type.c_str());
      lua_setfield(L, -2, "Type");
    } else if (const auto* message = dynamic_cast<const MessageAttribute*>(attribute.get())) {
      lua_pushliteral(L, "MessageAttribute");
      lua_setfield(L, -2, "Kind");
      lua_pushinteger(L, message->Opcode());
      lua_setfield(L, -2, "Opcode");
    } else if (dynamic_cast<const MessageHandlerAttribute*>(attribute.get()) != nullptr) {
      lua_pushliteral(L, "MessageHandlerAttribute");
      lua_setfield(L, -2, "Kind");
    } else {
      // An attribute of any other kind still gets an entry, so the list has no holes and its
      // positions match the native ones.
      lua_pushliteral(L, "Attribute");
      lua_setfield(L, -2, "Kind");
    }
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}
int Type_Table(lua_State* L) {
  // The module table of a module type (loading its file on first use).
  const TypeInfo* type = SelfType(L);
  AppDomain& domain = AppDomain::Of(L);
  // The name is looked up and the descriptor found must be this very one. A native type, or a
  // descriptor that merely shares its name with a module type, gives nil.
  if (domain.FindType(type->FullName()) != type) return lua_pushnil(L), 1;
  domain.PushType(L, type->FullName());
  return 1;
}

// --- EventSystem, EventProxy ----------------------------------------------------------------

int EventSystem_RegisterEvent(lua_State* L) {
  auto* events = CheckObject<EventSystem>(L, 1, ORV_CLASS("EventSystem"));
  std::string id = CheckString(L, 2);
  auto* proxy = CheckObject<EventProxy>(L, 3, ORV_CLASS("EventProxy"));
  // The Ref made from the raw pointer is a reference for the event system, apart from the one the
  // script holds through its userdata.
  events->RegisterEvent(std::move(id), Ref<IEvent>(proxy));
  return 0;
}
int EventSystem_Run(lua_State* L) {
  auto* events = CheckObject<EventSystem>(L, 1, ORV_CLASS("EventSystem"));
  const std::string id = CheckString(L, 2);
  // Self and the event id are not counted. For events:Run("Id", 5) the stack holds 3 values, so
  // count is 1 and the argument is read from index 3.
  const int count = lua_gettop(L) - 2;
  if (count > 3) luaL_error(L, "an event takes at most three arguments");
  // Only arguments that were really passed are converted; the rest stay empty.
  std::any a = count > 0 ? ToAny(L, 3) : std::any();
  std::any b = count > 1 ? ToAny(L, 4) : std::any();
  std::any c = count > 2 ? ToAny(L, 5) : std::any();
  // One of these four lines runs, chosen by the number passed and not by the values, so Run(id,
  // nil) still calls the overload with one argument.
  if (count == 0) events->Run(id);
  if (count == 1) events->Run(id, a);
  if (count == 2) events->Run(id, a, b);
  if (count == 3) events->Run(id, a, b, c);
  return 0;
}
int EventProxy_new(lua_State* L) {
  // The callback takes all event arguments as one list, so the script's function has a single
  // table parameter whatever the number of arguments given to Run.
  auto callback = ToCallback<void(std::vector<std::any>&)>(L, 1, "EventProxy");
  // An empty callback is refused here, so no proxy is created that would have nothing to call.
  if (!callback) luaL_argerror(L, 1, "EventProxy needs a function");
  Ref<EventProxy> proxy = MakeRef<EventProxy>(std::move(callback));
  PushObject(L, proxy.get(), ORV_CLASS("EventProxy"));
  return 1;
}

// --- TimerComponent, cancellation -----------------------------------------------------------

const CancellationToken* OptToken(lua_State* L, int index, CancellationToken& storage) {
  // Null means that no token was given. Otherwise the result points into the caller's storage, so
  // it must not be used after that variable ends.
  if (lua_isnoneornil(L, index)) return nullptr;
  auto* box = static_cast<LuaBox*>(lua_touserdata(L, index));
  // A token source is accepted in place of its token, so a script can pass the source itself or
  // source:Token(). The type test stands first because box is null for a value that is not a
  // userdata.
  if (lua_type(L, index) == LUA_TUSERDATA && box->binding == ORV_CLASS("CancellationTokenSource")) {
    storage = static_cast<CancellationTokenSource*>(box->pointer)->Token();
    return &storage;
  }
  storage = *CheckObject<CancellationToken>(L, index, ORV_CLASS("CancellationToken"));
  return &storage;
}
// The shared body of both waits: till selects a point in time, otherwise time is a duration.
int Timer_Wait(lua_State* L, bool till) {
  auto* timer = CheckObject<TimerComponent>(L, 1, ORV_CLASS("TimerComponent"));
  const int64_t time = luaL_checkinteger(L, 2);
  // Declared here so that it outlives the wait call below, because cancel may point to it.
  CancellationToken token;
  const CancellationToken* cancel = OptToken(L, 3, token);
  Task<bool> wait = till ? (cancel ? timer->WaitTillAsync(time, *cancel) : timer->WaitTillAsync(time))
                         : (cancel ? timer->WaitAsync(time, *cancel) : timer->WaitAsync(time));
  PushTask(L, EraseResult(std::move(wait)));
  return 1;
}
int Timer_WaitAsync(lua_State* L) { return Timer_Wait(L, false); }
int Timer_WaitTillAsync(lua_State* L) { return Timer_Wait(L, true); }
int Cts_new(lua_State* L) {
  PushShared(L, std::make_shared<CancellationTokenSource>(), ORV_CLASS("CancellationTokenSource"));
  return 1;
}
int Cts_Cancel(lua_State* L) {
  CheckObject<CancellationTokenSource>(L, 1, ORV_CLASS("CancellationTokenSource"))->Cancel();
  return 0;
}
int Cts_Token(lua_State* L) {
  // The token gets a heap copy of its own, so its userdata does not point into the source.
  auto token = std::make_shared<CancellationToken>(CheckObject<CancellationTokenSource>(L, 1, ORV_CLASS("CancellationTokenSource"))->Token());
  PushShared(L, std::move(token), ORV_CLASS("CancellationToken"));
  return 1;
}
int Cts_IsCancellationRequested(lua_State* L) {
  lua_pushboolean(L, CheckObject<CancellationTokenSource>(L, 1, ORV_CLASS("CancellationTokenSource"))->IsCancellationRequested());
  return 1;
}
int Token_IsCancellationRequested(lua_State* L) {
  lua_pushboolean(L, CheckObject<CancellationToken>(L, 1, ORV_CLASS("CancellationToken"))->IsCancellationRequested());
  return 1;
}

// --- Task -----------------------------------------------------------------------------------

int AwaitContinue(lua_State* L, int, lua_KContext) {
  // The driver resumed with (ok, value).
  if (!lua_toboolean(L, -2)) return lua_error(L);
  // The value is on top of the stack and becomes the result of Await. After a failure the same
  // slot holds the error, which lua_error raises inside the coroutine, where the script can catch
  // it with pcall.
  return 1;
}
int Task_Await(lua_State* L) {
  CheckObject<TaskSlot>(L, 1, ORV_CLASS("Task"));
  // Lua would refuse the yield anyway; testing first lets the message say what the script has to
  // do.
  if (!lua_isyieldable(L)) luaL_error(L, "task:Await() works only inside a coroutine started with Task.Run");
  // Drops extra arguments, so the task is the one value on the stack and the one handed over by
  // the yield.
  lua_settop(L, 1);
  // lua_yieldk does not return here. When the coroutine is resumed, Lua carries on in
  // AwaitContinue, so code placed after this line would not run.
  return lua_yieldk(L, 1, 0, AwaitContinue);
}
int Task_IsCompleted(lua_State* L) {
  lua_pushboolean(L, CheckObject<TaskSlot>(L, 1, ORV_CLASS("Task"))->task.IsCompleted());
  return 1;
}
int Task_Run(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  // The number passed is that of the arguments after the function: Task.Run(f, 1, 2) has 3 values
  // on the stack and gives 2.
  PushTask(L, StartCoroutine(L, lua_gettop(L) - 1));
  return 1;
}
// The value is taken by value, so it is kept in the coroutine frame and does not refer to the
// caller's temporary.
Task<std::any> Completed(std::any value) { co_return value; }
int Task_FromResult(lua_State* L) {
  PushTask(L, Completed(ToAny(L, 1)));
  return 1;
}

// --- DoubleMap, UnOrderMultiMap -------------------------------------------------------------

using OpcodeTypes = DoubleMap<uint16_t, const TypeInfo*>;
int DoubleMap_new(lua_State* L) { return PushShared(L, std::make_shared<OpcodeTypes>(), ORV_CLASS("DoubleMap")), 1; }
int DoubleMap_Add(lua_State* L) {
  // The opcode has to fit 16 bits, 0 to 65535, the key type of the map.
  CheckObject<OpcodeTypes>(L, 1, ORV_CLASS("DoubleMap"))->Add(CheckUInt16(L, 2), CheckType(L, 3));
  return 0;
}
// Pushes an integer whatever the type, so a type that was not added does not show as nil;
// ContainsValue answers that question.
int DoubleMap_GetKeyByValue(lua_State* L) {
  lua_pushinteger(L, CheckObject<OpcodeTypes>(L, 1, ORV_CLASS("DoubleMap"))->GetKeyByValue(CheckType(L, 2)));
  return 1;
}
int DoubleMap_GetValueByKey(lua_State* L) {
  const TypeInfo* type = CheckObject<OpcodeTypes>(L, 1, ORV_CLASS("DoubleMap"))->GetValueByKey(CheckUInt16(L, 2));
  // An opcode without a type gives nil.
  if (type == nullptr) return lua_pushnil(L), 1;
  Lua::PushType(L, type);
  return 1;
}
int DoubleMap_ContainsKey(lua_State* L) {
  lua_pushboolean(L, CheckObject<OpcodeTypes>(L, 1, ORV_CLASS("DoubleMap"))->ContainsKey(CheckUInt16(L, 2)));
  return 1;
}
int DoubleMap_ContainsValue(lua_State* L) {
  lua_pushboolean(L, CheckObject<OpcodeTypes>(L, 1, ORV_CLASS("DoubleMap"))->ContainsValue(CheckType(L, 2)));
  return 1;
}
using TypeObjects = UnOrderMultiMap<const TypeInfo*, LuaObject>;
int MultiMap_new(lua_State* L) { return PushShared(L, std::make_shared<TypeObjects>(), ORV_CLASS("UnOrderMultiMap")), 1; }
int MultiMap_Add(lua_State* L) {
  auto* map = CheckObject<TypeObjects>(L, 1, ORV_CLASS("UnOrderMultiMap"));
  const TypeInfo* type = CheckType(L, 2);
  // Refuses a missing argument but accepts an explicit nil, so index 3 is a real stack slot when
  // the reference is made.
  luaL_checkany(L, 3);
  map->Add(type, std::make_shared<LuaRef>(L, 3));
  return 0;
}
int MultiMap_Get(lua_State* L) {
  auto* map = CheckObject<TypeObjects>(L, 1, ORV_CLASS("UnOrderMultiMap"));
  const auto* list = (*map)[CheckType(L, 2)];
  // A type without entries gives an empty table and not nil, so a script can loop over the result
  // without a test.
  if (list == nullptr) {
    lua_newtable(L);
    return 1;
  }
  // The list is copied into a new table; a script that changes it leaves the map as it was.
  PushValue(L, *list);
  return 1;
}
int MultiMap_ContainsKey(lua_State* L) {
  lua_pushboolean(L, CheckObject<TypeObjects>(L, 1, ORV_CLASS("UnOrderMultiMap"))->ContainsKey(CheckType(L, 2)));
  return 1;
}

// --- JSON, FloatInteger ---------------------------------------------------------------------

constexpr int kJsonDepth = 64;

// Converts the value at index by recursion and leaves the stack as it found it. The depth limit
// also stops a table that contains itself: after t.t = t the call at depth 65 raises the error
// instead of recursing without end.
boost::json::value ToJsonValue(lua_State* L, int index, int depth) {
  if (depth > kJsonDepth) luaL_error(L, "JsonHelper.ToJson: nested deeper than %d levels", kJsonDepth);
  // Each level leaves a key and a value on the stack while the next one runs, and Lua guarantees a
  // C function only 20 free slots, so space is requested at every level.
  luaL_checkstack(L, 4, "JSON");
  // The recursive calls pass -1, which would mean another slot after the first push, so the index
  // is made absolute.
  index = lua_absindex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TNIL:
      return nullptr;
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) != 0;
    case LUA_TNUMBER:
      // Keeps Lua's two number kinds apart: 3 is written as an integer and 3.0 as a double.
      if (lua_isinteger(L, index)) return static_cast<int64_t>(lua_tointeger(L, index));
      return lua_tonumber(L, index);
    case LUA_TSTRING:
      return boost::json::string(lua_tostring(L, index));
    case LUA_TTABLE: {
      // The raw length decides the form: {10, 20} has length 2 and becomes [10,20]. A table of
      // length 0 becomes an object, so an empty table is written as {} and not as [].
      const lua_Unsigned length = lua_rawlen(L, index);
      if (length > 0) {
        boost::json::array array;
        for (lua_Unsigned i = 1; i <= length; ++i) {
          lua_rawgeti(L, index, static_cast<lua_Integer>(i));
          array.push_back(ToJsonValue(L, -1, depth + 1));
          lua_pop(L, 1);
        }
        return array;
      }
      boost::json::object object;
      lua_pushnil(L);
      while (lua_next(L, index) != 0) {
        // The key type is tested before lua_tostring is used, because that call would turn a
        // number key into a string in place and confuse the next lua_next. A table such as
        // {[5]="x"} therefore raises this error.
        if (lua_type(L, -2) != LUA_TSTRING) luaL_error(L, "JsonHelper.ToJson: an object key is not a string");
        object[lua_tostring(L, -2)] = ToJsonValue(L, -1, depth + 1);
        // Pops the value and leaves the key, from which lua_next goes on.
        lua_pop(L, 1);
      }
      return object;
    }
    default:
      // Functions, userdata and threads end here. luaL_error does not return, so the return after
      // the switch is there only to complete the function.
      luaL_error(L, "JsonHelper.ToJson: a %s has no JSON form", luaL_typename(L, index));
  }
  return nullptr;
}
// Leaves one new value on the stack for each call, which the array and object branches rely on
// when they store it.
void PushJson(lua_State* L, const boost::json::value& value, int depth) {
  if (depth > kJsonDepth) luaL_error(L, "JsonHelper.FromJson: nested deeper than %d levels", kJsonDepth);
  luaL_checkstack(L, 4, "JSON");
  switch (value.kind()) {
    // A null becomes nil, so a null member is absent from the resulting table, and [1,null,3]
    // leaves nothing at index 2.
    case boost::json::kind::null: lua_pushnil(L); break;
    case boost::json::kind::bool_: lua_pushboolean(L, value.get_bool()); break;
    case boost::json::kind::int64: lua_pushinteger(L, value.get_int64()); break;
    // The parser uses this kind for whole numbers above the int64 range, which a Lua integer
    // cannot hold. 9223372036854775808, which is 2 to the power 63, becomes a float, and larger
    // values may lose their last digits.
    case boost::json::kind::uint64: lua_pushnumber(L, static_cast<lua_Number>(value.get_uint64())); break;
    case boost::json::kind::double_: lua_pushnumber(L, value.get_double()); break;
    case boost::json::kind::string: lua_pushlstring(L, value.get_string().data(), value.get_string().size()); break;
    case boost::json::kind::array: {
      const auto& array = value.get_array();
      lua_createtable(L, static_cast<int>(array.size()), 0);
      for (size_t i = 0; i < array.size(); ++i) {
        PushJson(L, array[i], depth + 1);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
      }
      break;
    }
    case boost::json::kind::object: {
      const auto& object = value.get_object();
      lua_createtable(L, 0, static_cast<int>(object.size()));
      for (const auto& member : object) {
        lua_pushlstring(L, member.key().data(), member.key().size());
        PushJson(L, member.value(), depth + 1);
        // Key and value lie above the table, hence -3; both are popped.
        lua_rawset(L, -3);
      }
      break;
    }
  }
}
int JsonHelper_ToJson(lua_State* L) {
  const std::string text = boost::json::serialize(ToJsonValue(L, 1, 0));
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}
int JsonHelper_FromJson(lua_State* L) {
  const std::string text = CheckString(L, 1);
  boost::json::error_code error;
  boost::json::parse_options options;
  // Boost's own default is 32 levels, which would refuse deeper text that ToJson can write. With
  // the same limit on both sides, text nested too deep fails in the parser.
  options.max_depth = kJsonDepth;
  // The form with an error code reports bad text without throwing, and the message then reaches
  // the script as a Lua error.
  const boost::json::value value = boost::json::parse(text, error, {}, options);
  if (error) luaL_error(L, "JsonHelper.FromJson: %s", error.message().c_str());
  PushJson(L, value, 0);
  return 1;
}
int FloatInteger_FromInt(lua_State* L) {
  PushShared(L, std::make_shared<FloatInteger>(CheckInt32(L, 1)), ORV_CLASS("FloatInteger"));
  return 1;
}
int FloatInteger_FromFloat(lua_State* L) {
  const double value = luaL_checknumber(L, 1);
  // NaN and the infinities are refused first, then anything beyond 200000 in either direction:
  // 200000 passes, 200000.5 does not.
  if (!std::isfinite(value) || std::fabs(value) > 2.0e5) luaL_argerror(L, 1, "out of the FloatInteger range");
  PushShared(L, std::make_shared<FloatInteger>(static_cast<float>(value)), ORV_CLASS("FloatInteger"));
  return 1;
}
int FloatInteger_IntValue(lua_State* L) { return lua_pushinteger(L, CheckObject<FloatInteger>(L, 1, ORV_CLASS("FloatInteger"))->IntValue), 1; }
int FloatInteger_FloatValue(lua_State* L) { return lua_pushnumber(L, CheckObject<FloatInteger>(L, 1, ORV_CLASS("FloatInteger"))->FloatValue), 1; }
int FloatInteger_ToString(lua_State* L) { return lua_pushstring(L, CheckObject<FloatInteger>(L, 1, ORV_CLASS("FloatInteger"))->ToString().c_str()), 1; }
int FloatInteger_ToJson(lua_State* L) {
  // The text comes from the same converter that writes a FloatInteger as JSON, so the format is
  // defined in one place.
  const std::string text = boost::json::serialize(JsonConverter<FloatInteger>::Write(*CheckObject<FloatInteger>(L, 1, ORV_CLASS("FloatInteger"))));
  return lua_pushstring(L, text.c_str()), 1;
}
int JsonImporterSetup_Register(lua_State*) {
  JsonImporterSetup::Register();
  return 0;
}

}  // namespace

namespace Lua {

void PushType(lua_State* L, const TypeInfo* type) {
  if (type == nullptr) {
    lua_pushnil(L);
    return;
  }
  // Descriptors live for the process (native) or for the domain (module types), which outlives
  // its Lua state: the userdata does not own it.
  PushShared(L, std::shared_ptr<const TypeInfo>(std::shared_ptr<void>(), type), Class("Type"));
}

// Turns the arguments of an event into the one list that a script function receives. Position i
// goes to index i + 1.
void PushValue(lua_State* L, const std::vector<std::any>& list) {
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    PushAny(L, list[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
}
void PushValue(lua_State* L, const std::vector<LuaObject>& list) {
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    PushValue(L, list[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
}
// Bytes become a Lua string and not a table of numbers; the explicit length keeps zero bytes, and
// an empty vector gives an empty string.
void PushValue(lua_State* L, const std::vector<uint8_t>& bytes) {
  lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
void PushValue(lua_State* L, Component* component) { PushComponent(L, component); }

// Wraps the function in the same GuardedAction that Hotfix_SetHook stores, here behind a
// std::function.
std::function<void()> ToAction(lua_State* L, int index, const char* what) { return GuardedAction(L, index, what); }

}  // namespace Lua

// A base has to be added before the entries that name it, which fixes the order from Object down
// to Scene. The pointers and references to entries are used after later Add calls, so the table
// must not move its entries as it grows.
void BindCore(BindingTable& t) {
  const auto* object = &t.Add("Object");
  auto& component = t.Add("Component", object);
  component.Method("InstanceId", Guarded<Component_InstanceId>, "() -> integer")
      .Method("IsDisposed", Guarded<Component_IsDisposed>, "() -> boolean")
      .Method("Dispose", Guarded<Component_Dispose>, "()")
      .Method("Parent", Guarded<Component_Parent>, "() -> Component")
      .Method("GetType", Guarded<Component_GetType>, "() -> Type");
  t.Add("ComponentWithId", &component).Method("Id", Guarded<ComponentWithId_Id>, "() -> integer");
  auto& entity = t.Add("Entity", t.Find("ComponentWithId"));
  entity.Method("GetComponent", Guarded<Entity_GetComponent>, "(type) -> Component")
      .Method("AddComponent", Guarded<Entity_AddComponent>, "(type) -> Component")
      .Method("RemoveComponent", Guarded<Entity_RemoveComponent>, "(type)")
      .Method("GetComponents", Guarded<Entity_GetComponents>, "() -> {Component}");
  t.Add("Scene", &entity, &TypeInfo::Of<Scene>()).Function("new", Guarded<Scene_new>, "() -> Scene");
  t.Add("ComponentFactory").Function("Create", Guarded<ComponentFactory_Create>, "(type) -> Component");
  t.Add("IdGenerater").Function("GenerateId", Guarded<IdGenerater_GenerateId>, "() -> integer");
  t.Add("TimeHelper").Function("Now", Guarded<TimeHelper_Now>, "() -> integer");
  t.Add("Game")
      .StaticProperty("Scene", Guarded<Game_Scene>, nullptr, "Scene")
      .StaticProperty("Hotfix", Guarded<Game_Hotfix>, nullptr, "Hotfix")
      .StaticProperty("EventSystem", Guarded<Game_EventSystem>, nullptr, "EventSystem");
  t.Add("Log")
      .Function("Trace", Guarded<Log_Trace>, "(text)")
      .Function("Debug", Guarded<Log_Debug>, "(text)")
      .Function("Info", Guarded<Log_Info>, "(text)")
      .Function("Warning", Guarded<Log_Warning>, "(text)")
      .Function("Error", Guarded<Log_Error>, "(text)");
  t.Add("Type")
      .Property("Name", Guarded<Type_Name>, nullptr, "string")
      .Property("FullName", Guarded<Type_FullName>, nullptr, "string")
      .Property("Attributes", Guarded<Type_Attributes>, nullptr, "{ {Kind, Type | Opcode} }")
      .Property("Table", Guarded<Type_Table>, nullptr, "table (module types)");
  // The three hooks share one getter and one setter and differ only by name, so the names here
  // must match those that HookSlot compares.
  t.Add("Hotfix")
      .Property("Update", Guarded<Hotfix_GetHook>, Guarded<Hotfix_SetHook>, "function | nil")
      .Property("LateUpdate", Guarded<Hotfix_GetHook>, Guarded<Hotfix_SetHook>, "function | nil")
      .Property("OnQuit", Guarded<Hotfix_GetHook>, Guarded<Hotfix_SetHook>, "function | nil")
      .Method("GetHotfixTypes", Guarded<Hotfix_GetHotfixTypes>, "() -> {Type}");
  t.Add("EventSystem")
      .Method("RegisterEvent", Guarded<EventSystem_RegisterEvent>, "(eventId, EventProxy)")
      .Method("Run", Guarded<EventSystem_Run>, "(eventId [, a [, b [, c]]])");
  t.Add("EventProxy", object).Function("new", Guarded<EventProxy_new>, "(function(args)) -> EventProxy");
  t.Add("TimerComponent", &component, &TypeInfo::Of<TimerComponent>())
      .Method("WaitAsync", Guarded<Timer_WaitAsync>, "(ms [, token]) -> Task<boolean>")
      .Method("WaitTillAsync", Guarded<Timer_WaitTillAsync>, "(tillMs [, token]) -> Task<boolean>");
  t.Add("CancellationTokenSource")
      .Function("new", Guarded<Cts_new>, "() -> CancellationTokenSource")
      .Method("Cancel", Guarded<Cts_Cancel>, "()")
      .Method("Token", Guarded<Cts_Token>, "() -> CancellationToken")
      .Method("IsCancellationRequested", Guarded<Cts_IsCancellationRequested>, "() -> boolean");
  t.Add("CancellationToken")
      .Method("IsCancellationRequested", Guarded<Token_IsCancellationRequested>, "() -> boolean");
  // Run and FromResult are called with a dot and make a task; Await and IsCompleted are called
  // with a colon on an existing one.
  t.Add("Task")
      .Function("Run", Guarded<Task_Run>, "(function, ...) -> Task")
      .Function("FromResult", Guarded<Task_FromResult>, "(value) -> Task")
      .Method("Await", Guarded<Task_Await>, "() -> value")
      .Method("IsCompleted", Guarded<Task_IsCompleted>, "() -> boolean");
  t.Add("DoubleMap")
      .Function("new", Guarded<DoubleMap_new>, "() -> DoubleMap (opcode <-> type)")
      .Method("Add", Guarded<DoubleMap_Add>, "(opcode, type)")
      .Method("GetKeyByValue", Guarded<DoubleMap_GetKeyByValue>, "(type) -> opcode")
      .Method("GetValueByKey", Guarded<DoubleMap_GetValueByKey>, "(opcode) -> Type")
      .Method("ContainsKey", Guarded<DoubleMap_ContainsKey>, "(opcode) -> boolean")
      .Method("ContainsValue", Guarded<DoubleMap_ContainsValue>, "(type) -> boolean");
  t.Add("UnOrderMultiMap")
      .Function("new", Guarded<MultiMap_new>, "() -> UnOrderMultiMap (type -> objects)")
      .Method("Add", Guarded<MultiMap_Add>, "(type, object)")
      .Method("Get", Guarded<MultiMap_Get>, "(type) -> {object}")
      .Method("ContainsKey", Guarded<MultiMap_ContainsKey>, "(type) -> boolean");
  t.Add("JsonHelper")
      .Function("ToJson", Guarded<JsonHelper_ToJson>, "(value) -> string")
      .Function("FromJson", Guarded<JsonHelper_FromJson>, "(text) -> value");
  t.Add("FloatInteger")
      .Function("FromInt", Guarded<FloatInteger_FromInt>, "(n) -> FloatInteger")
      .Function("FromFloat", Guarded<FloatInteger_FromFloat>, "(f) -> FloatInteger")
      .Property("IntValue", Guarded<FloatInteger_IntValue>, nullptr, "integer")
      .Property("FloatValue", Guarded<FloatInteger_FloatValue>, nullptr, "number")
      .Method("ToString", Guarded<FloatInteger_ToString>, "() -> string")
      .Method("ToJson", Guarded<FloatInteger_ToJson>, "() -> string");
  t.Add("JsonImporterSetup").Function("Register", Guarded<JsonImporterSetup_Register>, "()");
}

}  // namespace OrvModel
