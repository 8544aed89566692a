// The cost of the module host's seams, each beside the plainest Lua C API code doing the same
// work in the same run:
//   - a binding call from Lua (Game.Scene, scene:GetComponent(T), a message field read) against a
//     hand-written lua_CFunction with the same checks and results, reached the same way (a static
//     property through the class table's __index, a method, a field through the instance's __index);
//   - the per-frame hook call from the runtime against a raw lua_pcall of the same Lua function;
//   - a Lua coroutine awaiting an already-completed Task against a raw yield/lua_resume round trip.
// Every Lua-side loop runs `kBatch` operations per benchmark iteration; items count operations.
// The module's side runs in the sandboxed domain (memory cap, instruction budget, entered as the
// runtime enters it); the baselines run the same Lua code in a plain state without those guards.
// The "...Counted" pairs repeat the binding call and the hook call against a plain state that
// carries the same instruction-count hook as the domain: Lua pays that hook on every instruction
// it runs, so these pairs show what the host adds beyond the budget itself.

#include "BaselineReporter.h"

#include "core/Game.h"
#include "core/Hotfix.h"
#include "core/Scene.h"
#include "core/TimerComponent.h"
#include "hotfix/AppDomain.h"
#include "hotfix/ILHelper.h"
#include "hotfix/LuaBinding.h"
#include "hotfix/ModuleImage.h"
#include "net/message/IMessage.h"
#include "net/message/OuterMessage.pb.h"
#include "orv/Model.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace OrvModel;

constexpr int kBatch = 1000;

std::string Compile(const std::string& source, const std::string& file) {
  lua_State* L = luaL_newstate();
  luaL_loadbufferx(L, source.data(), source.size(), ("@" + file).c_str(), "t");
  std::string chunk;
  lua_dump(
      L, [](lua_State*, const void* p, size_t n, void* out) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
        return 0;
      },
      &chunk, 0);
  lua_close(L);
  return chunk;
}

const char* kModule = R"(local B = {}
function B.Scene(n) local s for i = 1, n do s = Game.Scene end return s end
function B.RawScene(n) local s for i = 1, n do s = RawGame.Scene end return s end
function B.GetComponent(n, scene) local c for i = 1, n do c = scene:GetComponent(TimerComponent) end return c end
function B.RawGetComponent(n, scene, T) local c for i = 1, n do c = scene:GetComponent(T) end return c end
function B.Field(n, m) local v for i = 1, n do v = m.Info end return v end
function B.RawField(n, m) local v for i = 1, n do v = m.Info end return v end
function B.Hook() frames = frames + 1 end
function B.Await(tasks) return Task.Run(function() for i = 1, #tasks do tasks[i]:Await() end end) end
function B.MakeTasks(n) local t = {} for i = 1, n do t[i] = Task.FromResult(i) end return t end
function B.Yielder() while true do coroutine.yield() end end
frames = 0
return B
)";

// --- The hand-written baseline bindings -----------------------------------------------------

// A plain box: the object, and the instance id a component had when it was handed out.
struct RawBox {
  Ref<Object> object;
  Component* component;
  int64_t id;
};
char kRawMeta;
char kRawCache;
char kRawType;

int RawGc(lua_State* L) {
  static_cast<RawBox*>(lua_touserdata(L, 1))->~RawBox();
  return 0;
}

// One userdata per object through a weak cache, as any binding that keeps identity does.
void RawPush(lua_State* L, Component* component) {
  if (component == nullptr) return lua_pushnil(L);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kRawCache);
  if (lua_rawgetp(L, -1, component) == LUA_TUSERDATA &&
      static_cast<RawBox*>(lua_touserdata(L, -1))->id == component->InstanceId()) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  new (lua_newuserdatauv(L, sizeof(RawBox), 0)) RawBox{Ref<Object>(component), component, component->InstanceId()};
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kRawMeta);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, component);
  lua_remove(L, -2);
}

// __index of the plain `RawGame` table: the static property Scene.
int RawGameIndex(lua_State* L) {
  size_t size = 0;
  const char* key = lua_tolstring(L, 2, &size);
  if (key != nullptr && size == 5 && std::memcmp(key, "Scene", 5) == 0) {
    RawPush(L, Game::Scene());
    return 1;
  }
  return 0;
}

int RawGetComponent(lua_State* L) {
  auto* box = static_cast<RawBox*>(luaL_checkudata(L, 1, "RawObject"));
  if (box->component->InstanceId() != box->id) return luaL_error(L, "disposed");
  luaL_checktype(L, 2, LUA_TTABLE);
  lua_rawgetp(L, 2, &kRawType);
  const auto* type = static_cast<const TypeInfo*>(lua_touserdata(L, -1));
  if (type == nullptr) return luaL_argerror(L, 2, "not a type");
  RawPush(L, static_cast<Entity*>(box->component)->GetComponent(*type));
  return 1;
}

// __index of RawObject: upvalue 1 the methods; the one property, InstanceId.
int RawObjectIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  size_t size = 0;
  const char* key = lua_tolstring(L, 2, &size);
  if (key != nullptr && size == 10 && std::memcmp(key, "InstanceId", 10) == 0) {
    auto* box = static_cast<RawBox*>(luaL_checkudata(L, 1, "RawObject"));
    if (box->component->InstanceId() != box->id) return luaL_error(L, "disposed");
    lua_pushinteger(L, box->id);
    return 1;
  }
  return 0;
}

// A message held by shared pointer; fields read through reflection by name.
int RawMessageIndex(lua_State* L) {
  auto* message = static_cast<std::shared_ptr<IMessage>*>(luaL_checkudata(L, 1, "RawMessage"));
  const char* name = luaL_checkstring(L, 2);
  const auto* field = (*message)->GetDescriptor()->FindFieldByName(name);
  if (field == nullptr) return luaL_error(L, "no field %s", name);
  std::string scratch;
  const std::string& text = (*message)->GetReflection()->GetStringReference(**message, field, &scratch);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}
int RawMessageGc(lua_State* L) {
  static_cast<std::shared_ptr<IMessage>*>(lua_touserdata(L, 1))->~shared_ptr();
  return 0;
}

void InstallBaseline(lua_State* L) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kRawCache);
  // The object has methods and a property (as the runtime's Scene does), so its __index is a
  // function: the methods table first, then the property.
  luaL_newmetatable(L, "RawObject");
  lua_newtable(L);
  lua_pushcfunction(L, RawGetComponent);
  lua_setfield(L, -2, "GetComponent");
  lua_pushcclosure(L, RawObjectIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, RawGc);
  lua_setfield(L, -2, "__gc");
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kRawMeta);
  luaL_newmetatable(L, "RawMessage");
  lua_pushcfunction(L, RawMessageIndex);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, RawMessageGc);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushcfunction(L, RawGameIndex);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "RawGame");
}

// The counted baselines' instruction budget, checked as the domain checks its own: every
// kCountStep instructions, refilled before each call from C++.
constexpr int kCountStep = 1000;
constexpr uint64_t kCountBudget = 200'000'000;
uint64_t countedBudget = kCountBudget;
void CountedHook(lua_State* L, lua_Debug* ar) {
  if (countedBudget > static_cast<uint64_t>(kCountStep)) {
    countedBudget -= kCountStep;
    return;
  }
  lua_getinfo(L, "Sl", ar);
  luaL_error(L, "%s:%d: ran past the instruction budget", ar->short_src, ar->currentline);
}

// A plain state with the baseline bindings and the benchmark's Lua code; `counted` adds the count hook.
lua_State* PlainState(bool counted, int* benchRef) {
  lua_State* S = luaL_newstate();
  luaL_openlibs(S);
  InstallBaseline(S);
  if (luaL_loadstring(S, kModule) != LUA_OK || lua_pcall(S, 0, 1, 0) != LUA_OK) throw std::runtime_error(lua_tostring(S, -1));
  *benchRef = luaL_ref(S, LUA_REGISTRYINDEX);
  if (counted) lua_sethook(S, CountedHook, LUA_MASKCOUNT, kCountStep);
  return S;
}

// --- Fixture --------------------------------------------------------------------------------

struct Host {
  Host() {
    RegisterModel();
    Game::Scene();  // with its TimerComponent
    std::vector<ModuleImage::Entry> entries = {{ModuleImage::EntryKind::Chunk, "Bench", Compile(kModule, "Bench.lua")},
                                               {ModuleImage::EntryKind::Chunk, "OrvHotfix.Init", Compile("return {Start = function() end}", "OrvHotfix/Init.lua")}};
    const std::string image = ModuleImage::Write(entries);
    ModuleSymbols symbols;
    const std::string pdb = symbols.Write();
    domain = AppDomain::Create();
    domain->LoadAssembly({reinterpret_cast<const uint8_t*>(image.data()), image.size()},
                         {reinterpret_cast<const uint8_t*>(pdb.data()), pdb.size()}, "bench", nullptr);
    ILHelper::InitInterpreter(*domain);
    L = domain->MainState();
    domain->PushType(L, "Bench");
    bench = luaL_ref(L, LUA_REGISTRYINDEX);
    auto message = std::make_shared<Actor_Test>();
    message->set_info("a field of some length");
    Lua::PushShared(L, std::shared_ptr<IMessage>(message), Lua::Class("Message"));
    boundMessage = luaL_ref(L, LUA_REGISTRYINDEX);
    Lua::PushObject(L, Game::Scene(), Lua::Class("Scene"));
    boundScene = luaL_ref(L, LUA_REGISTRYINDEX);

    // The plain state of the baselines, with the same Lua code.
    P = PlainState(false, &plainBench);
    Q = PlainState(true, &countedBench);
    RawPush(P, Game::Scene());
    rawScene = luaL_ref(P, LUA_REGISTRYINDEX);
    lua_newtable(P);
    lua_pushlightuserdata(P, const_cast<TypeInfo*>(&TypeInfo::Of<TimerComponent>()));
    lua_rawsetp(P, -2, &kRawType);
    rawType = luaL_ref(P, LUA_REGISTRYINDEX);
    new (lua_newuserdatauv(P, sizeof(std::shared_ptr<IMessage>), 0)) std::shared_ptr<IMessage>(message);
    luaL_setmetatable(P, "RawMessage");
    rawMessage = luaL_ref(P, LUA_REGISTRYINDEX);
  }
  ~Host() {
    lua_close(Q);
    lua_close(P);
    domain.reset();
    Game::Close();
  }

  // Calls Bench.<name>(kBatch, refs...) in the domain, entered as the runtime enters it.
  void Run(const char* name, std::initializer_list<int> refs) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, bench);
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    lua_pushinteger(L, kBatch);
    for (int ref : refs) lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    domain->Call(L, 1 + static_cast<int>(refs.size()), 1, name);
    lua_pop(L, 1);
  }
  // The same in the plain state with a raw pcall.
  void RunPlain(const char* name, std::initializer_list<int> refs) { RunIn(P, plainBench, name, refs); }
  // The same in the counted plain state, its budget refilled first.
  void RunCounted(const char* name) {
    countedBudget = kCountBudget;
    RunIn(Q, countedBench, name, {});
  }
  static void RunIn(lua_State* S, int benchRef, const char* name, std::initializer_list<int> refs) {
    lua_rawgeti(S, LUA_REGISTRYINDEX, benchRef);
    lua_getfield(S, -1, name);
    lua_remove(S, -2);
    lua_pushinteger(S, kBatch);
    for (int ref : refs) lua_rawgeti(S, LUA_REGISTRYINDEX, ref);
    if (lua_pcall(S, 1 + static_cast<int>(refs.size()), 1, 0) != LUA_OK) throw std::runtime_error(lua_tostring(S, -1));
    lua_pop(S, 1);
  }

  std::shared_ptr<AppDomain> domain;
  lua_State* L = nullptr;
  lua_State* P = nullptr;  // plain
  lua_State* Q = nullptr;  // plain, with the count hook
  int bench = 0, boundMessage = 0, boundScene = 0;
  int plainBench = 0, countedBench = 0, rawScene = 0, rawType = 0, rawMessage = 0;
};

Host& TheHost() {
  static Host host;
  return host;
}

void OrvGameScene(benchmark::State& state) {
  for (auto _ : state) TheHost().Run("Scene", {});
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["items"] = kBatch;
}
BENCHMARK(OrvGameScene);
void BaselineGameScene(benchmark::State& state) {
  for (auto _ : state) TheHost().RunPlain("RawScene", {});
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["items"] = kBatch;
}
BENCHMARK(BaselineGameScene);
BENCHMARK(OrvGameScene)->Name("OrvGameSceneCounted");
void BaselineGameSceneCounted(benchmark::State& state) {
  for (auto _ : state) TheHost().RunCounted("RawScene");
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["items"] = kBatch;
}
BENCHMARK(BaselineGameSceneCounted);

void OrvGetComponent(benchmark::State& state) {
  for (auto _ : state) TheHost().Run("GetComponent", {TheHost().boundScene});
  state.counters["items"] = kBatch;
}
BENCHMARK(OrvGetComponent);
void BaselineGetComponent(benchmark::State& state) {
  for (auto _ : state) TheHost().RunPlain("RawGetComponent", {TheHost().rawScene, TheHost().rawType});
  state.counters["items"] = kBatch;
}
BENCHMARK(BaselineGetComponent);

void OrvMessageField(benchmark::State& state) {
  for (auto _ : state) TheHost().Run("Field", {TheHost().boundMessage});
  state.counters["items"] = kBatch;
}
BENCHMARK(OrvMessageField);
void BaselineMessageField(benchmark::State& state) {
  for (auto _ : state) TheHost().RunPlain("RawField", {TheHost().rawMessage});
  state.counters["items"] = kBatch;
}
BENCHMARK(BaselineMessageField);

// The runtime's per-frame hook call: Hotfix.Update as the start-up object calls it.
void OrvHookCall(benchmark::State& state) {
  Host& host = TheHost();
  lua_rawgeti(host.L, LUA_REGISTRYINDEX, host.bench);
  lua_getfield(host.L, -1, "Hook");
  lua_setglobal(host.L, "HookFunction");
  lua_pop(host.L, 1);
  luaL_dostring(host.L, "Game.Hotfix.Update = HookFunction");
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      if (const Action& hook = Game::Hotfix()->Update) hook();
    }
  }
  Game::Hotfix()->Update = nullptr;
  state.counters["items"] = kBatch;
}
BENCHMARK(OrvHookCall);
// A raw lua_pcall of the same function per frame; in the counted state the budget is refilled
// before each call, as the domain refills its own.
void RawHookCalls(benchmark::State& state, lua_State* S, int benchRef, bool counted) {
  lua_rawgeti(S, LUA_REGISTRYINDEX, benchRef);
  lua_getfield(S, -1, "Hook");
  const int hook = luaL_ref(S, LUA_REGISTRYINDEX);
  lua_pop(S, 1);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      if (counted) countedBudget = kCountBudget;
      lua_rawgeti(S, LUA_REGISTRYINDEX, hook);
      if (lua_pcall(S, 0, 0, 0) != LUA_OK) lua_pop(S, 1);
    }
  }
  luaL_unref(S, LUA_REGISTRYINDEX, hook);
  state.counters["items"] = kBatch;
}
void BaselineHookCall(benchmark::State& state) { RawHookCalls(state, TheHost().P, TheHost().plainBench, false); }
BENCHMARK(BaselineHookCall);
BENCHMARK(OrvHookCall)->Name("OrvHookCallCounted");
void BaselineHookCallCounted(benchmark::State& state) { RawHookCalls(state, TheHost().Q, TheHost().countedBench, true); }
BENCHMARK(BaselineHookCallCounted);

// A coroutine awaiting tasks that are already complete (made outside the timed part).
void OrvAwaitCompleted(benchmark::State& state) {
  Host& host = TheHost();
  for (auto _ : state) {
    state.PauseTiming();
    lua_rawgeti(host.L, LUA_REGISTRYINDEX, host.bench);
    lua_getfield(host.L, -1, "MakeTasks");
    lua_pushinteger(host.L, kBatch);
    lua_call(host.L, 1, 1);
    const int tasks = luaL_ref(host.L, LUA_REGISTRYINDEX);
    lua_getfield(host.L, -1, "Await");
    lua_remove(host.L, -2);
    lua_rawgeti(host.L, LUA_REGISTRYINDEX, tasks);
    state.ResumeTiming();
    host.domain->Call(host.L, 1, 1, "Await");
    state.PauseTiming();
    lua_pop(host.L, 1);
    luaL_unref(host.L, LUA_REGISTRYINDEX, tasks);
    state.ResumeTiming();
  }
  state.counters["items"] = kBatch;
}
BENCHMARK(OrvAwaitCompleted);
void BaselineAwaitCompleted(benchmark::State& state) {
  Host& host = TheHost();
  for (auto _ : state) {
    lua_State* co = lua_newthread(host.P);
    lua_rawgeti(host.P, LUA_REGISTRYINDEX, host.plainBench);
    lua_getfield(host.P, -1, "Yielder");
    lua_xmove(host.P, co, 1);
    lua_pop(host.P, 1);
    int results = 0;
    for (int i = 0; i < kBatch; ++i) {
      if (i > 0) lua_pushinteger(co, i);  // the value an await hands back
      lua_resume(co, host.P, i == 0 ? 0 : 1, &results);
      lua_pop(co, results);
    }
    lua_pop(host.P, 1);
  }
  state.counters["items"] = kBatch;
}
BENCHMARK(BaselineAwaitCompleted);

}  // namespace

int main(int argc, char** argv) {
  // Built before any benchmark runs, so that building the domain and the plain states (and the
  // garbage that leaves behind) is timed by none of them.
  TheHost();
  lua_gc(TheHost().L, LUA_GCCOLLECT);
  lua_gc(TheHost().P, LUA_GCCOLLECT);
  lua_gc(TheHost().Q, LUA_GCCOLLECT);
  const int result = OrvBench::RunWithBaselines(argc, argv);
  TheHost().domain.reset();
  return result;
}
