// Lua coroutines awaiting runtime tasks (timers, calls to orv-server) and the runtime awaiting
// module coroutines; module-defined messages through ProtobufHelper and a real session.

#include "hotfix/HotfixTestSupport.h"

#include "core/EventProxy.h"
#include "core/EventSystem.h"
#include "hotfix/LuaTask.h"
#include "net/NetTestSupport.h"
#include "net/client/NetOuterComponent.h"
#include "net/message/ProtobufHelper.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <thread>

// Runs coroutines of a small Lua module against the runtime's tasks in both directions: Lua awaits
// timers and session calls, and C++ awaits the task a module function hands back. The fixture
// loads the module, Start calls one of its functions and takes the task out of the Lua value, and
// Observe writes the task's end into an Outcome. A test then keeps the runtime going with RunUntil
// until that outcome is done. The network test also starts orv-server as a child and learns its
// port from its output.
extern char** environ;

namespace {

using namespace OrvModel;
using OrvTest::FailureOf;
using OrvTest::Global;
using OrvTest::RunText;
using OrvTest::TestModule;

// orv-server as a child process on an ephemeral loopback port.
class ServerProcess {
 public:
  ServerProcess() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions take effect in the child before the program starts: its standard output
    // becomes the pipe's write end, which is how Port can read what the server prints.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {ORV_SERVER_PATH, "--port", "0", "--http-port", "0", "--content", ORV_DEMO_CONTENT_DIR};
    // argv holds pointers into these strings, so args must be complete before argv is filled and
    // must stay unchanged until posix_spawn returns. The null at the end marks the end of the
    // list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, ORV_SERVER_PATH, &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("cannot start orv-server");
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = ::fdopen(fds[0], "r");
  }
  // Runs only after the constructor finished, so pid_ is the spawned child here and never the
  // initial -1, which kill would take as every process it may signal. Waiting after the kill reaps
  // the child, so no zombie stays behind.
  ~ServerProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    if (out_ != nullptr) ::fclose(out_);
  }
  int Port() {
    char line[512];
    const std::regex pattern(R"(listening on 127\.0\.0\.1:(\d+))");
    // Blocks while the server is silent. The parent closed its own copy of the write end, so a
    // server that exits early causes end of file here and the result is -1 instead of an endless
    // wait.
    while (std::fgets(line, sizeof line, out_) != nullptr) {
      std::cmatch match;
      if (std::regex_search(line, match, pattern)) return std::stoi(match[1].str());
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

// How an observed task ended. An empty error with done set means success; done stays false for a
// task that is dropped without ever resuming.
struct Outcome {
  bool done = false;
  std::any value;
  std::string error;
};
// Keeps the task in its own coroutine frame and turns an exception into text. The outcome is held
// by reference, so it must outlive the detached observer; done is set last, after the value or the
// error is in place.
Task<> Observe(Task<std::any> task, Outcome& outcome) {
  try {
    outcome.value = co_await task;
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  outcome.done = true;
}

const char* kModule = R"(local Init = {}
function Init.Start() end

function Init.Wait(ms)
  return Task.Run(function()
    local timer = Game.Scene:GetComponent(TimerComponent)
    local fired = timer:WaitAsync(ms):Await()
    Game.EventSystem:Run("ThreadProbe")
    return fired and "waited" or "not fired"
  end)
end

function Init.Cancellable(cts)
  return Task.Run(function()
    local guard = {}
    watched[guard] = true
    Game.Scene:GetComponent(TimerComponent):WaitAsync(600000, cts):Await()
    resumed = guard
  end)
end

function Init.Fails()
  return Task.Run(function()
    Game.Scene:GetComponent(TimerComponent):WaitAsync(1):Await()
    error("gave up")
  end)
end

function Init.Play(address)
  return Task.Run(function()
    local session = Game.Scene:GetComponent(NetOuterComponent):Create(address)
    local pong = session:Call(Message.New("OrvModel.C2R_Ping")):Await()
    Game.EventSystem:Run("ThreadProbe")
    local got
    session:AddComponent(SessionCallbackComponent).MessageCallback = function(s, packet)
      got = ProtobufHelper.FromBytes("OrvHotfix.C2M_Buy", packet.Body)
      gotOpcode = packet.Opcode
    end
    local buy = Message.New("OrvHotfix.C2M_Buy")
    buy.ItemId = 42
    buy.Note = "两只猫"
    session:Send(0, 20001, buy)
    local timer = Game.Scene:GetComponent(TimerComponent)
    for _ = 1, 500 do
      if got then break end
      timer:WaitAsync(5):Await()
    end
    return pong:TypeName() .. "/" .. got.ItemId .. "/" .. got.Note
  end)
end
return Init
)";

class CoroutineTest : public OrvTest::NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    TestModule m;
    m.Lua("OrvHotfix/Init.lua", kModule);
    // Importing OuterMessage.proto lets a module message use a runtime type, OrvModel.UnitInfo. No
    // opcode is declared here, so Play passes 20001 to Send itself.
    m.protos["Shop.proto"] =
        "syntax = \"proto2\";\npackage OrvHotfix;\nimport \"net/message/OuterMessage.proto\";\n"
        "message C2M_Buy { required int32 RpcId = 90; required int32 ItemId = 1; required string Note = 2; "
        "optional OrvModel.UnitInfo Unit = 3; }\n";
    domain = m.Load();
    // The module raises this event right after an await, so the recorded thread is the one that
    // resumed the coroutine.
    Game::EventSystem()->RegisterEvent("ThreadProbe", MakeRef<EventProxy>([this](std::vector<std::any>&) {
      probes.push_back(std::this_thread::get_id());
    }));
  }
  void TearDown() override {
    domain.reset();
    NetFixture::TearDown();
  }

  // Calls Init.<method>(args...) and takes the task it returns.
  template <class... A>
  Task<std::any> Start(const char* method, A... args) {
    // The stack goes from type table to table and function, then to the function alone, then to
    // function and arguments. Start("Wait", 20) therefore calls with one argument and leaves one
    // result, the boxed task.
    lua_State* L = domain->MainState();
    domain->PushType(L, "OrvHotfix.Init");
    lua_getfield(L, -1, method);
    lua_remove(L, -2);
    (Lua::PushAny(L, std::any(args)), ...);
    domain->Call(L, sizeof...(A), 1, method);
    auto* box = static_cast<LuaBox*>(lua_touserdata(L, -1));
    // The task is moved out before the pop, because once popped the userdata may be collected. The
    // slot in Lua is left without its task.
    Task<std::any> task = std::move(static_cast<TaskSlot*>(box->pointer)->task);
    lua_pop(L, 1);
    return task;
  }

  std::shared_ptr<AppDomain> domain;
  std::vector<std::thread::id> probes;
};

TEST_F(CoroutineTest, CoroutineAwaitsATimerAndResumesOnTheMainThread) {
  Outcome outcome;
  Observe(Start("Wait", int64_t{20}), outcome).Detach();
  // Start returns at the coroutine's first Await, so the 20 ms timer is still pending here.
  EXPECT_FALSE(outcome.done);
  ASSERT_TRUE(RunUntil([&] { return outcome.done; }));
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(std::any_cast<std::string>(outcome.value), "waited");
  // Comparing the whole list also checks that the event was raised exactly once.
  EXPECT_EQ(probes, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(CoroutineTest, CancelledWaitAbandonsTheCoroutineWithoutLeakingIt) {
  Outcome outcome;
  // The weak keys let the guard table be collected as soon as the coroutine that holds it is gone,
  // so an empty table proves the coroutine was freed.
  RunText(domain, "cts = CancellationTokenSource.new(); watched = setmetatable({}, { __mode = 'k' })");
  lua_State* L = domain->MainState();
  lua_getglobal(L, "cts");
  domain->PushType(L, "OrvHotfix.Init");
  lua_getfield(L, -1, "Cancellable");
  // The stack is cts, Init, Cancellable at this point, so -3 is the token source.
  lua_pushvalue(L, -3);
  domain->Call(L, 1, 1, "Cancellable");
  auto* box = static_cast<LuaBox*>(lua_touserdata(L, -1));
  Observe(std::move(static_cast<TaskSlot*>(box->pointer)->task), outcome).Detach();
  // Clears the boxed task and the token source off the stack, so neither is kept alive from there
  // during the collection below.
  lua_settop(L, 0);
  const size_t before = domain->MemoryUsed();
  RunText(domain, "cts:Cancel()");
  RunFor(std::chrono::milliseconds(20));
  // The first collection runs finalizers; the second can free what they released.
  RunText(domain, "collectgarbage(); collectgarbage(); collected = next(watched) == nil");
  EXPECT_EQ(Global(domain, "collected"), "true");
  EXPECT_EQ(Global(domain, "resumed"), "nil");
  EXPECT_FALSE(outcome.done);  // the awaiting runtime code is dropped too, never resumed
  EXPECT_LE(domain->MemoryUsed(), before);
}

TEST_F(CoroutineTest, RuntimeAwaitsAFailingModuleCoroutine) {
  Outcome outcome;
  Observe(Start("Fails"), outcome).Detach();
  ASSERT_TRUE(RunUntil([&] { return outcome.done; }));
  EXPECT_NE(outcome.error.find("OrvHotfix/Init.lua:25: gave up"), std::string::npos) << outcome.error;
  EXPECT_NE(outcome.error.find("25 |     error(\"gave up\")"), std::string::npos) << outcome.error;
}

TEST_F(CoroutineTest, AwaitOutsideACoroutineIsAnError) {
  RunText(domain, "ok, err = pcall(function() return Task.FromResult(1):Await() end)");
  EXPECT_EQ(Global(domain, "ok"), "false");
  EXPECT_NE(Global(domain, "err").find("inside a coroutine started with Task.Run"), std::string::npos);
  // Awaiting a finished task does not suspend, so the coroutine reaches its end inside Task.Run
  // and is complete without a single frame.
  RunText(domain, "t = Task.Run(function() return Task.FromResult(5):Await() + 1 end); done = t:IsCompleted()");
  EXPECT_EQ(Global(domain, "done"), "true");
}

TEST_F(CoroutineTest, ModuleCallsOrvServerAndItsOwnMessagesRoundTrip) {
  ServerProcess server;
  const int port = server.Port();
  ASSERT_GT(port, 0);
  // Must be on the scene before Play starts, since the module fetches it there to create its
  // session.
  Game::Scene()->AddComponent<NetOuterComponent>();
  Outcome outcome;
  Observe(Start("Play", std::string("127.0.0.1:" + std::to_string(port))), outcome).Detach();
  ASSERT_TRUE(RunUntil([&] { return outcome.done; }, std::chrono::seconds(10)));
  ASSERT_EQ(outcome.error, "");
  // The parts are the reply's type name, then ItemId and Note as decoded from the packet that came
  // back; the Chinese note shows that UTF-8 text survives the trip.
  EXPECT_EQ(std::any_cast<std::string>(outcome.value), "OrvModel.R2C_Ping/42/两只猫");
  EXPECT_EQ(Global(domain, "gotOpcode"), "20001");
  EXPECT_EQ(probes, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(CoroutineTest, ModuleMessagesAreKnownToProtobufHelperByName) {
  ILHelper::InitInterpreter(*domain);
  // A type built by hand that shares nothing with the domain but its names, so a match must come
  // from the lookup by full name.
  TypeInfo type("C2M_Buy", "OrvHotfix.C2M_Buy", {});
  MessagePtr message = ProtobufHelper::Create(&type);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetDescriptor()->full_name(), "OrvHotfix.C2M_Buy");
  const auto bytes = ProtobufHelper::ToBytes(*message);
  EXPECT_EQ(ProtobufHelper::FromBytes(&type, bytes)->GetDescriptor(), message->GetDescriptor());
  // Dropped so that kept is the last message left when the domain goes; the final check needs the
  // pool to have no user.
  message.reset();
  // A message the module made keeps its pool alive past the domain.
  RunText(domain, "kept = Message.New('OrvHotfix.C2M_Buy'); kept.ItemId = 9");
  lua_getglobal(domain->MainState(), "kept");
  MessagePtr kept = Lua::CheckShared<IMessage>(domain->MainState(), -1, Lua::Class("Message"));
  lua_pop(domain->MainState(), 1);
  domain.reset();
  EXPECT_NE(ProtobufHelper::ToJson(*kept).find("9"), std::string::npos);
  // Once nothing uses the pool, its types are no longer found by name.
  kept.reset();
  EXPECT_EQ(ProtobufHelper::FindDescriptor(&type), nullptr);
}

}  // namespace
