// The Lua state a module runs in: only the allowed libraries, no binary chunks at run time, locked
// runtime metatables, a memory cap and an instruction budget, clear errors with file and line.

#include "hotfix/HotfixTestSupport.h"

#include "core/FrameLoop.h"
#include "orv/Model.h"
#include "platform/engine/scene/SceneObject.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace OrvModel;
using OrvTest::FailureOf;
using OrvTest::Global;
using OrvTest::RunStatic;
using OrvTest::TestModule;

// Builds small Lua modules from inline source, loads each into an AppDomain and calls their static
// functions through RunStatic. Scripts leave what they saw in Lua globals, which Global hands back
// to C++ as text for comparison. Where a call should fail as a whole, FailureOf turns the failure
// into a string that is searched for the limit, function or file. The cap tests pass their limits
// at Load, and then run the same domain again to show that one failure does not end it.
class SandboxTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    RegisterModel();
  }
};

TEST_F(SandboxTest, EscapesAreRefused) {
  // Compiled on the C++ side, since the script itself has no string.dump to make a binary chunk
  // with.
  const std::string binary = OrvTest::CompileLua("return 1", "x.lua");
  // Each try records name=false when its function raises and name=true when it returns. load
  // reports a refused chunk by returning nil and a message instead of raising, so it is wrapped in
  // assert to count as a failure.
  TestModule m = TestModule::WithStart(R"(
    results = {}
    local function try(name, f) local ok, err = pcall(f); results[#results + 1] = name .. "=" .. tostring(ok) end
    try("io", function() return io.open("/etc/passwd") end)
    try("os.execute", function() return os.execute("true") end)
    try("os.getenv", function() return os.getenv("HOME") end)
    try("os.remove", function() return os.remove("/tmp/x") end)
    try("debug", function() return debug.getregistry() end)
    try("string.dump", function() return string.dump(function() end) end)
    try("method dump", function() return ("x"):dump() end)
    try("package", function() return package.loadlib("libc.so.6", "system") end)
    try("dofile", function() return dofile("/etc/passwd") end)
    try("loadfile", function() return loadfile("/etc/passwd") end)
    try("binary load", function() assert(load(BINARY)) end)
    try("binary load with mode b", function() assert(load(BINARY, "x", "b")) end)
    try("setmetatable on userdata", function() setmetatable(Game.Scene, {}) end)
    try("replace a class metatable", function() setmetatable(Game, {}) end)
    try("require outside the module", function() return require("io") end)
    try("a finalizer", function() setmetatable({}, { __gc = print }) end)
    locked = getmetatable(Game.Scene)
    classLocked = getmetatable(TimerComponent)
    textLoad = load("return 7")()
    clock = type(os.clock())
    moduleRequire = require("OrvHotfix.Init") ~= nil
  )");
  auto domain = m.Load();
  // BINARY has to be set before Start runs, because Start reads it. The length is passed
  // explicitly since bytecode contains zero bytes.
  lua_pushlstring(domain->MainState(), binary.data(), binary.size());
  lua_setglobal(domain->MainState(), "BINARY");
  RunStatic(domain, "OrvHotfix.Init", "Start");
  // Global is used on single values, so the results table is first joined into one string, in the
  // order of the try calls.
  OrvTest::RunText(domain, "joined = table.concat(results, ',')");
  EXPECT_EQ(Global(domain, "joined"),
            "io=false,os.execute=false,os.getenv=false,os.remove=false,debug=false,string.dump=false,method dump=false,"
            "package=false,dofile=false,loadfile=false,binary load=false,binary load with mode b=false,"
            "setmetatable on userdata=false,replace a class metatable=false,require outside the module=false,a finalizer=false");
  // When a metatable has a __metatable field, getmetatable returns that field's value instead of
  // the table. The script therefore gets a plain string and has nothing to modify.
  EXPECT_EQ(Global(domain, "locked"), "locked");
  EXPECT_EQ(Global(domain, "classLocked"), "locked");
  EXPECT_EQ(Global(domain, "textLoad"), "7");
  EXPECT_EQ(Global(domain, "clock"), "number");
  EXPECT_EQ(Global(domain, "moduleRequire"), "true");
}

TEST_F(SandboxTest, MemoryCapGivesAClearErrorAndTheDomainGoesOn) {
  TestModule m;
  // Every step keeps a new string of at least 65 characters, so an 8 MiB cap is spent within about
  // 130,000 of the 1e9 steps.
  m.Lua("OrvHotfix/Init.lua", R"(local Init = {}
function Init.Start()
  local t = {}
  for i = 1, 1e9 do t[i] = string.rep("x", 64) .. i end
end
function Init.Small() small = "ok" end
return Init
)");
  AppDomain::Limits limits;
  // 8 shifted left by 20 is 8 * 1,048,576 = 8,388,608, the number the message must contain.
  limits.memoryBytes = 8u << 20;
  auto domain = m.Load(limits);
  const std::string failure = FailureOf([&] { RunStatic(domain, "OrvHotfix.Init", "Start"); });
  EXPECT_NE(failure.find("memory limit of 8388608 bytes"), std::string::npos) << failure;
  EXPECT_NE(failure.find("OrvHotfix.Init.Start"), std::string::npos) << failure;
  // The table was local to Start and is unreachable once the call has failed, so a full collection
  // can free it and leave room for Small.
  lua_gc(domain->MainState(), LUA_GCCOLLECT);
  EXPECT_LT(domain->MemoryUsed(), limits.memoryBytes);
  RunStatic(domain, "OrvHotfix.Init", "Small");
  EXPECT_EQ(Global(domain, "small"), "ok");
}

TEST_F(SandboxTest, RunawayLoopIsStoppedWithFileAndLine) {
  TestModule m;
  m.Lua("OrvHotfix/Init.lua", R"(local Init = {}
function Init.Start()
  local n = 0
  while true do n = n + 1 end
end
function Init.Spin() local co = coroutine.wrap(function() while true do end end) co() end
function Init.Fine() fine = true end
return Init
)");
  AppDomain::Limits limits;
  limits.instructions = 2'000'000;
  auto domain = m.Load(limits);
  // Spin loops inside a coroutine, which is a Lua thread of its own, so this checks that the
  // budget holds there as well as in a plain call.
  for (const char* method : {"Start", "Spin"}) {
    const std::string failure = FailureOf([&] { RunStatic(domain, "OrvHotfix.Init", method); });
    EXPECT_NE(failure.find("ran more than 2000000 instructions"), std::string::npos) << failure;
    EXPECT_NE(failure.find("OrvHotfix/Init.lua:"), std::string::npos) << failure;
  }
  const std::string failure = FailureOf([&] { RunStatic(domain, "OrvHotfix.Init", "Start"); });
  EXPECT_NE(failure.find("4 | "), std::string::npos) << "the source line: " << failure;
  // The budget is per call from the runtime: the next call runs.
  RunStatic(domain, "OrvHotfix.Init", "Fine");
  EXPECT_EQ(Global(domain, "fine"), "true");
}

TEST_F(SandboxTest, FailingHookIsLoggedAndTheNextFrameRuns) {
  TestModule m = TestModule::WithStart(R"(
    Game.Hotfix.Update = function()
      frames = (frames or 0) + 1
      if frames == 1 then while true do end end
      local x = nil
      if frames == 2 then return x.field end
    end)");
  AppDomain::Limits limits;
  limits.instructions = 1'000'000;
  auto domain = m.Load(limits);
  Game::Hotfix()->appDomain = domain;
  RunStatic(domain, "OrvHotfix.Init", "Start");
  Engine::SceneObject* host = Engine::SceneObject::Create("Init");
  auto* init = host->AddComponent<FrameLoop>();
  for (int i = 0; i < 3; ++i) init->Update();
  // Three shows that the hook was entered again after both failures.
  EXPECT_EQ(Global(domain, "frames"), "3");
  const auto errors = log.Texts(LogSeverity::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("instructions"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("OrvHotfix/Init.lua:8: attempt to index a nil value (local 'x')"), std::string::npos) << errors[1];
  EXPECT_NE(errors[1].find("8 |       if frames == 2 then return x.field end"), std::string::npos) << errors[1];
  Engine::SceneObject::Destroy(host);
}

TEST_F(SandboxTest, FinalizersAreRefusedSinceTheyRunOutOfTheBudgetsReach) {
  // The refusal comes from setmetatable itself, so the endless finalizer is not attached and
  // cannot be started by a later collection.
  auto domain = TestModule::WithStart(R"(
    ok, err = pcall(setmetatable, {}, { __gc = function() while true do end end })
    weak = setmetatable({}, { __mode = "k" })
    weakMode = getmetatable(weak).__mode
  )").Load();
  RunStatic(domain, "OrvHotfix.Init", "Start");
  EXPECT_EQ(Global(domain, "ok"), "false");
  EXPECT_NE(Global(domain, "err").find("cannot use __gc finalizers"), std::string::npos);
  EXPECT_EQ(Global(domain, "weakMode"), "k");  // other metatables are set as usual
}

TEST_F(SandboxTest, RequireServesModuleFilesOnceAndRefusesLoops) {
  // The assignment to loop keeps just the first result of pcall, the success flag. Game.Loop
  // requires itself while it is still loading, which has to raise an error instead of recursing.
  TestModule m = TestModule::WithStart("a = require('Game.A'); b = require('Game.A'); same = a == b; loop = pcall(require, 'Game.Loop')");
  m.Lua("Game/A.lua", "loads = (loads or 0) + 1\nreturn {}");
  m.Lua("Game/Loop.lua", "return require('Game.Loop')");
  auto domain = m.Load();
  RunStatic(domain, "OrvHotfix.Init", "Start");
  // The counter goes up each time the file's body runs, so two requires with one load mean that
  // the second got the stored table.
  EXPECT_EQ(Global(domain, "loads"), "1");
  EXPECT_EQ(Global(domain, "same"), "true");
  EXPECT_EQ(Global(domain, "loop"), "false");
}

}  // namespace
