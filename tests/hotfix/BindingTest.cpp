// The binding layer: runtime objects as checked userdata, events, callbacks, messages by
// reflection, the entry-method wrappers, the adaptors, FloatInteger and the registration order.

#include "hotfix/HotfixTestSupport.h"

#include "core/EventSystem.h"
#include "core/JsonHelper.h"
#include "core/Scene.h"
#include "core/TimerComponent.h"
#include "hotfix/Adaptors.h"
#include "hotfix/FloatInteger.h"
#include "hotfix/LuaBinding.h"
#include "hotfix/NativeMethods.h"
#include "orv/Model.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace OrvModel;
using OrvTest::FailureOf;
using OrvTest::Global;
using OrvTest::RunStatic;
using OrvTest::RunText;
using OrvTest::TestModule;

// Each test starts with a registered model and a loaded domain whose Start does nothing. Tests
// that need module files of their own load a second domain beside it.
class BindingTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    RegisterModel();
    domain = TestModule::WithStart("").Load();
  }
  void TearDown() override {
    // Released before the base fixture, so that Lua lets go of runtime objects while the framework
    // still stands.
    domain.reset();
    FrameworkFixture::TearDown();
  }
  std::shared_ptr<AppDomain> domain;
};

// The domain records its registrations in order while loading. Counts and chosen positions are
// pinned, so adding or moving a signature or converter means changing this test as well.
TEST_F(BindingTest, RegistrationFollowsTheFixedOrder) {
  const auto& r = domain->registrations;
  EXPECT_EQ(r.methodDelegates.size(), 18u);
  EXPECT_NE(r.methodDelegates.front().find("vector"), std::string::npos) << r.methodDelegates.front();
  EXPECT_EQ(r.functionDelegates.size(), 3u);
  EXPECT_EQ(r.converters.size(), 12u);
  // The UI toolkit's signatures sit at their places: an index with an object, an event context,
  // the tweener; its converters between the tween layer's integer getter and double setter.
  ASSERT_EQ(r.methodDelegates.size(), 18u);
  // Indexes count from zero, so these are the 13th, 14th and 16th signatures. The ASSERT above
  // ends the test before a shorter list could be read past its end.
  EXPECT_NE(r.methodDelegates[12].find("UIObject"), std::string::npos) << r.methodDelegates[12];
  EXPECT_NE(r.methodDelegates[13].find("EventContext"), std::string::npos) << r.methodDelegates[13];
  EXPECT_NE(r.methodDelegates[15].find("Tweener"), std::string::npos) << r.methodDelegates[15];
  EXPECT_EQ(r.converters[2], "Tween::Getter<int>");
  EXPECT_EQ(r.converters[6], "XUI::ItemList::ItemRenderer");
  EXPECT_EQ(r.converters[9], "Tween::Setter<double>");
  // Compared with the binding table itself, so binding another class needs no change here.
  EXPECT_EQ(r.boundClasses, static_cast<int>(BindingTable::Instance().Classes().size()));
  EXPECT_EQ(r.adaptors, (std::vector<std::string>{"IAsyncStateMachine", "IDisposable"}));
  EXPECT_TRUE(r.protobufHooks);
  EXPECT_TRUE(r.jsonRedirections);
  ILHelper::InitInterpreter(*domain);  // a second call does nothing
  // Registering everything again would have made this 36.
  EXPECT_EQ(domain->registrations.methodDelegates.size(), 18u);
}

// A Lua handle belongs to one life of a component. The TimerComponent added second has a new
// InstanceId, and the old handle must stay dead instead of coming back to life as the new
// component. Errors are caught with pcall, so a failed call shows up as false.
TEST_F(BindingTest, DisposedOrRecycledComponentIsAnErrorNeverACrash) {
  RunText(domain, R"(
    scene = Scene.new()
    timer = scene:AddComponent(TimerComponent)
    same = scene:GetComponent(TimerComponent) == timer
    id = timer:InstanceId()
    timer:Dispose()
    disposed = timer:IsDisposed()
    ok, err = pcall(function() return timer:WaitAsync(10) end)
    twice = pcall(function() timer:Dispose() end)
    scene:RemoveComponent(TimerComponent)
    again = scene:AddComponent(TimerComponent)
    fresh = again:InstanceId() ~= id
    stillDead = pcall(function() return timer:InstanceId() end)
    wrongType = pcall(function() return scene:WaitAsync(1) end)
  )");
  EXPECT_EQ(Global(domain, "same"), "true");
  EXPECT_EQ(Global(domain, "disposed"), "true");
  EXPECT_EQ(Global(domain, "ok"), "false");
  EXPECT_NE(Global(domain, "err").find("the TimerComponent was disposed"), std::string::npos) << Global(domain, "err");
  EXPECT_EQ(Global(domain, "twice"), "true");
  EXPECT_EQ(Global(domain, "fresh"), "true");
  EXPECT_EQ(Global(domain, "stillDead"), "false");
  // The scene is alive here; the call fails because WaitAsync is not a method of a scene.
  EXPECT_EQ(Global(domain, "wrongType"), "false");
}

TEST_F(BindingTest, RuntimeEventsReachEventProxyHandlers) {
  RunText(domain, R"(
    got = {}
    Game.EventSystem:RegisterEvent("TestHotfixSubscribModelEvent", EventProxy.new(function(args)
      got[#got + 1] = tostring(args[1]) .. ":" .. tostring(args[2]) .. ":" .. #args
    end))
  )");
  Game::EventSystem()->Run("TestHotfixSubscribModelEvent", std::string("gold"), 5);
  Game::EventSystem()->Run("TestHotfixSubscribModelEvent");
  RunText(domain, "joined = table.concat(got, ',')");
  // The arguments of Run arrive as one Lua array: "gold" and 5 give length 2. A Run without
  // arguments gives an empty table, not nil, so the handler can still index it.
  EXPECT_EQ(Global(domain, "joined"), "gold:5:2,nil:nil:0");
}

// Two handlers share one event. The first fails, yet the second must still run, and the error goes
// to the log instead of out of Run.
TEST_F(BindingTest, ErrorsInsideHandlersAreGuardedAndNameTheSourceLine) {
  TestModule m;
  m.Lua("Game/Handlers.lua", "local H = {}\nfunction H.Fail(args)\n  local t = nil\n  return t.x\nend\nreturn H\n");
  m.Lua("OrvHotfix/Init.lua", R"(return { Start = function()
    Game.EventSystem:RegisterEvent("LoadingBegin", EventProxy.new(require("Game.Handlers").Fail))
    Game.EventSystem:RegisterEvent("LoadingBegin", EventProxy.new(function() second = true end))
  end })");
  auto d = m.Load();
  RunStatic(d, "OrvHotfix.Init", "Start");
  Game::EventSystem()->Run("LoadingBegin");
  EXPECT_EQ(Global(d, "second"), "true");
  // Counting the \n breaks in the source above, return t.x is on the fourth line. The log gives
  // the module path, that line number and the text of the line.
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "Game/Handlers.lua:4: attempt to index a nil value (local 't')"));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "4 |   return t.x"));
}

// An ILStaticMethod keeps one argument array for its whole life, and Run overwrites only the slots
// it is given. A shorter call therefore sends along what an earlier call left behind.
TEST_F(BindingTest, ILStaticMethodSharesItsArgumentArray) {
  TestModule m;
  m.Lua("OrvHotfix/Init.lua", R"(local Init = {}
function Init.Start() end
function Init.Two(a, b) calls = (calls or "") .. tostring(a) .. "," .. tostring(b) .. ";" end
return Init)");
  auto d = m.Load();
  // The 2 is the parameter count and fixes the size of that array.
  ILStaticMethod two(d, "OrvHotfix.Init", "Two", 2);
  two.Run(int64_t{1});
  two.Run(int64_t{2}, std::string("x"));
  two.Run(int64_t{3});
  // Run(1) sends [1, nil], Run(2, "x") sends [2, "x"], and Run(3) replaces only the first slot,
  // which leaves [3, "x"].
  EXPECT_EQ(Global(d, "calls"), "1,nil;2,x;3,x;");
  // Three arguments do not fit two slots, and that is found when calling. An unknown type is found
  // earlier, in the constructor.
  EXPECT_NE(FailureOf([&] { two.Run(int64_t{1}, int64_t{2}, int64_t{3}); }).find("index out of range"), std::string::npos);
  EXPECT_NE(FailureOf([&] { ILStaticMethod(d, "OrvHotfix.Missing", "Start", 0); }).find("no type"), std::string::npos);
}

// Receiver for the native methods registered below. The reflected wrapper makes its own instance,
// so the class must stay default-constructible.
class Counter : public Object {
 public:
  int64_t total = 0;
};

TEST_F(BindingTest, ReflectedWrappersCallRegisteredNativeMethods) {
  const TypeInfo& counter = TypeInfo::Of<Counter>();
  // The flag tells static from instance methods and the number is the parameter count. An argument
  // slot that was never filled is an empty std::any, which the lambda counts as 0.
  NativeMethods::Register({&counter, "Add", false, 2, [](const std::any& self, std::span<const std::any> args) {
                             // any_cast wants the exact stored type, so the object must be boxed
                             // as Ref<Object> and numbers as int64_t. A plain int argument would
                             // throw, hence the int64_t{...} in the calls.
                             auto* c = dynamic_cast<Counter*>(std::any_cast<Ref<Object>>(self).get());
                             c->total += std::any_cast<int64_t>(args[0]) + (args[1].has_value() ? std::any_cast<int64_t>(args[1]) : 0);
                             return std::any(c->total);
                           }});
  NativeMethods::Register({&counter, "Twice", true, 2, [](const std::any&, std::span<const std::any> args) {
                             auto* c = dynamic_cast<Counter*>(std::any_cast<Ref<Object>>(args[0]).get());
                             c->total *= std::any_cast<int64_t>(args[1]);
                             return std::any();
                           }});
  ReflectedInstanceMethod add(counter, "Add");
  add.Run(int64_t{2}, int64_t{3});
  add.Run(int64_t{1});  // the second argument is still 3
  auto* instance = dynamic_cast<Counter*>(add.Instance().get());
  // The first call adds 2 + 3 to make 5, the second adds 1 plus the kept 3 to make 9.
  EXPECT_EQ(instance->total, 9);
  // A static method called in the extension form receives the object first.
  const std::any self = add.Instance();
  // The object is put in front of the listed arguments, so Twice sees [object, 2] and turns 9 into
  // 18.
  MethodInfoHelper::Run(*NativeMethods::Find(counter, "Twice"), self, std::vector<std::any>{int64_t{2}});
  EXPECT_EQ(instance->total, 18);
  // Both errors come from the constructor: a wrapper for a method of the wrong kind or an unknown
  // name never exists, so Run needs no such check.
  EXPECT_NE(FailureOf([&] { ReflectedStaticMethod(counter, "Add"); }).find("not static"), std::string::npos);
  EXPECT_NE(FailureOf([&] { ReflectedStaticMethod(counter, "Nope"); }).find("no public method"), std::string::npos);
}

TEST_F(BindingTest, MessageFieldsAreReadAndWrittenByName) {
  RunText(domain, R"(
    local m = Message.New("OrvModel.Actor_CreateUnits")
    local u = Message.New("OrvModel.UnitInfo")
    u.UnitId = 7; u.X = 1; u.Z = -2
    m.Units = { u, u }
    m.ActorId = 99
    local back = ProtobufHelper.FromBytes("OrvModel.Actor_CreateUnits", ProtobufHelper.ToBytes(m))
    units = #back.Units
    z = back.Units[2].Z
    actor = back.ActorId
    typeName = back:TypeName()
    badField = select(2, pcall(function() return m.Nope end))
    badValue = pcall(function() u.X = "seven" end)
    wideValue = pcall(function() u.X = 1 << 40 end)
    nested = pcall(function() m.Units = { m } end)
  )");
  // Units holds the same message u twice. Both entries survive the trip through bytes, and the
  // second still has its Z of -2.
  EXPECT_EQ(Global(domain, "units"), "2");
  EXPECT_EQ(Global(domain, "z"), "-2");
  EXPECT_EQ(Global(domain, "actor"), "99");
  EXPECT_EQ(Global(domain, "typeName"), "OrvModel.Actor_CreateUnits");
  EXPECT_NE(Global(domain, "badField").find("has no field 'Nope'"), std::string::npos);
  // Bad values are refused at the assignment, not when the message is written to bytes: a string
  // for a number, an integer too wide for its field, and a message of the wrong type inside a
  // list.
  EXPECT_EQ(Global(domain, "badValue"), "false");
  EXPECT_EQ(Global(domain, "wideValue"), "false");
  EXPECT_EQ(Global(domain, "nested"), "false");
}

TEST_F(BindingTest, CallbacksOfUnregisteredSignaturesAreRefused) {
  // A domain whose bindings are installed but whose signatures were never registered.
  auto bare = AppDomain::Create();
  // The image is loaded by hand because TestModule's Load would register the signatures as well.
  const std::string image = TestModule::WithStart("").Image();
  const std::string symbols = TestModule::WithStart("").Symbols();
  bare->LoadAssembly(OrvTest::Bytes(image), OrvTest::Bytes(symbols), "t", nullptr);
  BindingTable::Instance().Install(bare->MainState());
  RunText(bare, "ok, err = pcall(EventProxy.new, function() end)");
  // The refusal comes when the proxy is made, before an event could call it.
  EXPECT_EQ(Global(bare, "ok"), "false");
  EXPECT_NE(Global(bare, "err").find("not registered"), std::string::npos) << Global(bare, "err");
}

// An adaptor presents a Lua table as a native interface and looks its methods up by name when they
// are called. A table may therefore gain a method after the adaptor was created.
TEST_F(BindingTest, AdaptorsLookUpModuleMethodsOnFirstUse) {
  lua_State* L = domain->MainState();
  RunText(domain, "sm = { __name = 'OrvHotfix.Machine' }; disposable = { Dispose = function(self) self.done = true end }");
  lua_getglobal(L, "sm");
  // The reference keeps the table alive once it is popped, and the pop leaves the Lua stack as it
  // was.
  auto machineRef = std::make_shared<LuaRef>(L, -1);
  lua_pop(L, 1);
  IAsyncStateMachineClassInheritanceAdaptor machineAdaptor;
  // static_pointer_cast checks nothing at run time, so the type named here must be the one this
  // adaptor creates.
  auto machine = std::static_pointer_cast<IAsyncStateMachineClassInheritanceAdaptor::Adaptor>(machineAdaptor.CreateInstance(machineRef));
  // With no ToString method in the table, its __name is used.
  EXPECT_EQ(machine->ToString(), "OrvHotfix.Machine");
  // No MoveNext yet: creating worked, the first call fails; added later, it is found then.
  EXPECT_NE(FailureOf([&] { machine->MoveNext(); }).find("has no method \"MoveNext\""), std::string::npos);
  RunText(domain, "function sm:MoveNext() moved = (moved or 0) + 1 end; function sm:ToString() return 'machine' end");
  machine->MoveNext();
  machine->MoveNext();
  // Both calls arrived, so the failed lookup before them was not remembered.
  EXPECT_EQ(Global(domain, "moved"), "2");
  // A ToString added later takes over from __name.
  EXPECT_EQ(machine->ToString(), "machine");

  lua_getglobal(L, "disposable");
  auto disposableRef = std::make_shared<LuaRef>(L, -1);
  lua_pop(L, 1);
  IDisposableClassInheritanceAdaptor disposableAdaptor;
  auto disposable = std::static_pointer_cast<IDisposable>(disposableAdaptor.CreateInstance(disposableRef));
  disposable->Dispose();
  RunText(domain, "done = disposable.done");
  EXPECT_EQ(Global(domain, "done"), "true");
  // This table has neither ToString nor __name, so only Lua's type name is left.
  EXPECT_EQ(disposable->ToString(), "table");
}

TEST_F(BindingTest, FloatIntegerConvertsBothWaysAndThroughJson) {
  // Four decimal places are kept and the rest is cut off, not rounded: 1.23456 times 10000 is
  // 12345.6, which becomes 12345.
  EXPECT_EQ(FloatInteger(1.23456f).IntValue, 12345);
  // The argument's type decides its meaning: an int is already the scaled value, a float is still
  // to be multiplied.
  EXPECT_FLOAT_EQ(FloatInteger(12345).FloatValue, 1.2345f);
  EXPECT_EQ(FloatInteger(-1.5f).IntValue, -15000);
  EXPECT_EQ(FloatInteger(12345).ToString(), "1.2345");
  JsonImporterSetup::Register();
  EXPECT_EQ(JsonHelper::ToJson(FloatInteger(12345)), "12345");
  EXPECT_EQ(JsonHelper::FromJson<FloatInteger>("12345").IntValue, 12345);
  // The same rule holds in JSON. A whole number is read as the scaled value and a number with a
  // fraction is scaled first, so "12345" and "1.23456" give the same result.
  EXPECT_EQ(JsonHelper::FromJson<FloatInteger>("1.23456").IntValue, 12345);
  RunText(domain, "v = FloatInteger.FromFloat(1.23456).IntValue; j = FloatInteger.FromInt(12345):ToJson()");
  EXPECT_EQ(Global(domain, "v"), "12345");
  EXPECT_EQ(Global(domain, "j"), "12345");
}

TEST_F(BindingTest, JsonEntryPointsMapLuaValues) {
  RunText(domain, R"(
    text = JsonHelper.ToJson({ name = "cat", levels = { 1, 2, 3 }, ok = true })
    back = JsonHelper.FromJson(text)
    second = back.levels[2]
    deep = pcall(JsonHelper.FromJson, string.rep("[", 100) .. string.rep("]", 100))
    cyclic = {}; cyclic.self = cyclic
    loop = pcall(JsonHelper.ToJson, cyclic)
  )");
  EXPECT_EQ(Global(domain, "second"), "2");
  // A hundred nested arrays go past the reader's depth limit, and a table that contains itself has
  // no end to write. Both must come back as Lua errors instead of exhausting the stack.
  EXPECT_EQ(Global(domain, "deep"), "false");
  EXPECT_EQ(Global(domain, "loop"), "false");
}

TEST_F(BindingTest, KeyedCollectionsHoldTypesAndModuleObjects) {
  RunText(domain, R"(
    local map = DoubleMap.new()
    map:Add(20001, TimerComponent)
    opcode = map:GetKeyByValue(TimerComponent)
    name = map:GetValueByKey(20001).Name
    local multi = UnOrderMultiMap.new()
    multi:Add(TimerComponent, { id = 1 })
    multi:Add(TimerComponent, { id = 2 })
    count = #multi:Get(TimerComponent)
    has = multi:ContainsKey(Scene)
  )");
  // The map is searched both ways: from the type to 20001, and from 20001 back to the type, whose
  // Name is read.
  EXPECT_EQ(Global(domain, "opcode"), "20001");
  EXPECT_EQ(Global(domain, "name"), "TimerComponent");
  // Both tables stay under the one type key, and a type that was never added is not found.
  EXPECT_EQ(Global(domain, "count"), "2");
  EXPECT_EQ(Global(domain, "has"), "false");
}

}  // namespace
