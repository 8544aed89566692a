/*
 * Checks the event system: which systems run for a component, in what order and in which frame,
 * and how named events reach their handlers. Each system or handler appends a short text to a
 * shared journal, and a test compares the whole journal with the expected sequence, so a missing,
 * repeated or misplaced call fails it. Flags on the components make a system dispose, create,
 * throw, reload or re-enter in the middle of a pass. The fixture registers the full module before
 * each test, and some tests then replace it or add others to watch the registries being rebuilt.
 */
#include "core/AEvent.h"
#include "core/ComponentFactory.h"
#include "core/EventAttribute.h"
#include "core/EventProxy.h"
#include "core/Scene.h"
#include "support/AllocationCounter.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace OrvModel;

namespace {

// Shared by all systems and handlers below. SetUp empties it, and TakeJournal empties it again
// between the steps of a test.
std::vector<std::string> journal;

// A component with every per-frame kind of system; its name tells calls apart in the journal.
class Ticker : public Component {
 public:
  std::string name;
  Component* victim = nullptr;       // disposed by this ticker's update, if set
  bool spawnOnUpdate = false;        // creates a new ticker named name + "+" in its first update
  bool disposeSelfOnUpdate = false;
  bool throwOnUpdate = false;
};

class TickerAwakeSystem : public AwakeSystem<Ticker, std::string> {
 public:
  // Tickers are created with one string argument, which selects this system. The name is therefore
  // set before the factory call returns.
  void Awake(Ticker* self, std::string name) override { self->name = std::move(name); }
};

class TickerStartSystem : public StartSystem<Ticker> {
 public:
  void Start(Ticker* self) override { journal.push_back("start:" + self->name); }
};

class TickerUpdateSystem : public UpdateSystem<Ticker> {
 public:
  void Update(Ticker* self) override {
    journal.push_back("update:" + self->name);
    // The entry is written before the throw, so a failing call still shows in the journal. The
    // flag stays set, so the failure repeats in each update.
    if (self->throwOnUpdate) throw Exception("ticker failed: " + self->name);
    if (self->victim) {
      self->victim->Dispose();
      // Cleared so that a later update can't dispose the same pointer again, when the pool may
      // already have given the instance a new life.
      self->victim = nullptr;
    }
    if (self->spawnOnUpdate) {
      // Dropped so that the ticker spawns once and not in every frame.
      self->spawnOnUpdate = false;
      ComponentFactory::Create<Ticker, std::string>(self->name + "+");
    }
    // Comes last because the steps above still use the ticker's fields. The second update system
    // is called even after this disposal.
    if (self->disposeSelfOnUpdate) self->Dispose();
  }
};

class TickerLateUpdateSystem : public LateUpdateSystem<Ticker> {
 public:
  void LateUpdate(Ticker* self) override { journal.push_back("late:" + self->name); }
};

class TickerLoadSystem : public LoadSystem<Ticker> {
 public:
  void Load(Ticker* self) override { journal.push_back("load:" + self->name); }
};

// Change systems belong to no per-frame pass; they run when a test calls Change on the event
// system.
class TickerChangeSystem : public ChangeSystem<Ticker> {
 public:
  void Change(Ticker* self) override { journal.push_back("change:" + self->name); }
};

class TickerDestroySystem : public DestroySystem<Ticker> {
 public:
  void Destroy(Ticker* self) override { journal.push_back("destroy:" + self->name); }
};

// A second update system of the same type runs after the first, in registration order.
class TickerSecondUpdateSystem : public UpdateSystem<Ticker> {
 public:
  void Update(Ticker* self) override { journal.push_back("update2:" + self->name); }
};

// A type with a single update system: the pass hands each run of these to it in one call.
class Solo : public Component {
 public:
  std::string name;
  Component* victim = nullptr;  // disposed by this one's update, if set
  bool spawnOnUpdate = false;   // creates a new one named name + "+" in its first update
  bool disposeSelfOnUpdate = false;
  bool throwOnUpdate = false;
};
// Solo has no start, late update, load or destroy system, so its creation and disposal leave no
// entry and just its updates show.
class SoloAwakeSystem : public AwakeSystem<Solo, std::string> {
 public:
  void Awake(Solo* self, std::string name) override { self->name = std::move(name); }
};
class SoloUpdateSystem : public UpdateSystem<Solo> {
 public:
  void Update(Solo* self) override {
    journal.push_back("solo:" + self->name);
    if (self->throwOnUpdate) throw Exception("solo failed: " + self->name);
    // The pointer is cleared before Dispose is called, so the victim is disposed once even though
    // this update runs every frame.
    if (self->victim) std::exchange(self->victim, nullptr)->Dispose();
    if (std::exchange(self->spawnOnUpdate, false)) ComponentFactory::Create<Solo, std::string>(self->name + "+");
    if (self->disposeSelfOnUpdate) self->Dispose();
  }
};
// Two awake systems of different arities on one type.
class Greeter : public Component {};

class GreeterAwakeSystem : public AwakeSystem<Greeter> {
 public:
  void Awake(Greeter*) override { journal.push_back("awake()"); }
};

class GreeterTextAwakeSystem : public AwakeSystem<Greeter, std::string> {
 public:
  void Awake(Greeter*, std::string text) override { journal.push_back("awake(" + text + ")"); }
};

// Mixed argument types show that matching goes by the whole list of types and not by their number
// alone.
class GreeterThreeAwakeSystem : public AwakeSystem<Greeter, int, std::string, double> {
 public:
  void Awake(Greeter*, int a, std::string b, double c) override {
    journal.push_back("awake(" + std::to_string(a) + "," + b + "," + std::to_string(static_cast<int>(c)) + ")");
  }
};

// A start system that registers a new component during the start pass.
class Starter : public Component {};
class StarterStartSystem : public StartSystem<Starter> {
 public:
  void Start(Starter*) override {
    journal.push_back("start:starter");
    // The new ticker joins the start queue while that queue is being worked through, which is the
    // case under test.
    ComponentFactory::Create<Ticker, std::string>("late-born");
  }
};

// One class implementing two kinds is entered in both registries.
class Dual : public Component {};
class DualSystem : public UpdateSystem<Dual>, public LateUpdateSystem<Dual> {
 public:
  void Update(Dual*) override { journal.push_back("dual:update"); }
  void LateUpdate(Dual*) override { journal.push_back("dual:late"); }
};

// An update system that re-enters the event system: a reload, or a nested update.
class Reloader : public Component {
 public:
  bool reload = false;
  bool nestedUpdate = false;
};
// Declared ahead because the system below registers the module again, while the module's
// definition needs that system's type.
Assembly TestModule();
class ReloaderUpdateSystem : public UpdateSystem<Reloader> {
 public:
  void Update(Reloader* self) override {
    journal.push_back("reloader");
    // The flag is cleared before the call, so the reload happens once. Add rebuilds the registries
    // while the update pass that called this system is still under way.
    if (std::exchange(self->reload, false)) Game::EventSystem()->Add(DLLType::Model, TestModule());
    // Cleared first here too, so a nested pass that did run would not recurse without end.
    if (std::exchange(self->nestedUpdate, false)) Game::EventSystem()->Update();
  }
};

// Event handlers.
class LoadingBeginThrows : public AEvent<> {
 public:
  // Writes its entry before it throws, so the journal proves that the handler was reached.
  void Run() override {
    journal.push_back("first");
    throw Exception("handler failed");
  }
};

class LoadingBeginRecords : public AEvent<> {
 public:
  void Run() override { journal.push_back("second"); }
};

// The parameter types are matched exactly, so a caller has to pass int64_t for the first and third
// arguments, not plain int.
class NumericHandler : public AEvent<int64_t, int, int64_t> {
 public:
  void Run(int64_t id, int type, int64_t value) override {
    journal.push_back("numeric:" + std::to_string(id) + "," + std::to_string(type) + "," + std::to_string(value));
  }
};

class TextHandler : public AEvent<std::string> {
 public:
  void Run(std::string text) override { journal.push_back("text:" + text); }
};

// Carries the event marker twice but is no event handler.
class NotAHandler : public Object {};

// Registration order is part of what the tests expect: TickerUpdateSystem stands before
// TickerSecondUpdateSystem, and LoadingBeginThrows before LoadingBeginRecords. Swapping either
// pair changes the expected journals. TextHandler carries two attributes and so serves two event
// names.
Assembly TestModule() {
  Assembly module("Test");
  module.Register<TickerAwakeSystem>(ObjectSystemAttribute())
      .Register<TickerStartSystem>(ObjectSystemAttribute())
      .Register<TickerUpdateSystem>(ObjectSystemAttribute())
      .Register<TickerSecondUpdateSystem>(ObjectSystemAttribute())
      .Register<TickerLateUpdateSystem>(ObjectSystemAttribute())
      .Register<TickerLoadSystem>(ObjectSystemAttribute())
      .Register<TickerChangeSystem>(ObjectSystemAttribute())
      .Register<TickerDestroySystem>(ObjectSystemAttribute())
      .Register<GreeterAwakeSystem>(ObjectSystemAttribute())
      .Register<GreeterTextAwakeSystem>(ObjectSystemAttribute())
      .Register<GreeterThreeAwakeSystem>(ObjectSystemAttribute())
      .Register<StarterStartSystem>(ObjectSystemAttribute())
      .Register<DualSystem>(ObjectSystemAttribute())
      .Register<ReloaderUpdateSystem>(ObjectSystemAttribute())
      .Register<SoloAwakeSystem>(ObjectSystemAttribute())
      .Register<SoloUpdateSystem>(ObjectSystemAttribute())
      .Register<LoadingBeginThrows>(EventAttribute("LoadingBegin"))
      .Register<LoadingBeginRecords>(EventAttribute("LoadingBegin"))
      .Register<NumericHandler>(EventAttribute("NumbericChange"))
      .Register<TextHandler>(EventAttribute("Text"), EventAttribute("Text2"));
  return module;
}

class EventSystemTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    journal.clear();
    RegisterModule(TestModule());
  }

  static Ticker* MakeTicker(const std::string& name) { return ComponentFactory::Create<Ticker, std::string>(name); }

  // Returns the entries and leaves the journal empty, so each comparison covers just what happened
  // since the last one.
  static std::vector<std::string> TakeJournal() { return std::exchange(journal, {}); }
};

using Journal = std::vector<std::string>;

TEST_F(EventSystemTest, ComponentLifeRunsAwakeStartUpdateLateAndDestroyInOrder) {
  Ticker* ticker = MakeTicker("a");
  EXPECT_EQ(ticker->name, "a") << "awake runs inside the factory call";
  EXPECT_TRUE(TakeJournal().empty()) << "start waits for the next update";

  Game::EventSystem()->Update();
  Game::EventSystem()->LateUpdate();
  EXPECT_EQ(TakeJournal(), (Journal{"start:a", "update:a", "update2:a", "late:a"}));

  Game::EventSystem()->Update();
  EXPECT_EQ(TakeJournal(), (Journal{"update:a", "update2:a"})) << "start runs once";

  // Change acts at once and without an update, so its entry stands before the destroy. The passes
  // that follow add nothing, since the ticker is disposed by then.
  Game::EventSystem()->Change(ticker);
  ticker->Dispose();
  Game::EventSystem()->Update();
  Game::EventSystem()->LateUpdate();
  EXPECT_EQ(TakeJournal(), (Journal{"change:a", "destroy:a"}));
}

TEST_F(EventSystemTest, ComponentCreatedDuringUpdateIsUpdatedInSamePassAndStartedNextFrame) {
  MakeTicker("a")->spawnOnUpdate = true;
  MakeTicker("b");
  Game::EventSystem()->Update();
  // The spawned ticker joins the end of the update queue and is reached in the same pass, but the
  // start pass of this frame is already over. Its first update therefore comes before its start,
  // and an update system can't rely on start having run.
  EXPECT_EQ(TakeJournal(), (Journal{"start:a", "start:b", "update:a", "update2:a", "update:b", "update2:b",
                                    "update:a+", "update2:a+"}));
  Game::EventSystem()->Update();
  EXPECT_EQ(TakeJournal(), (Journal{"start:a+", "update:a", "update2:a", "update:b", "update2:b", "update:a+",
                                    "update2:a+"}));
}

TEST_F(EventSystemTest, ComponentDisposedEarlierInPassIsSkipped) {
  Ticker* killer = MakeTicker("killer");
  Ticker* victim = MakeTicker("victim");
  killer->victim = victim;
  Game::EventSystem()->Update();
  // The victim is destroyed between the killer's two update systems. Its own turn comes later in
  // the queue and is skipped, so neither of its updates appears.
  EXPECT_EQ(TakeJournal(), (Journal{"start:killer", "start:victim", "update:killer", "destroy:victim",
                                    "update2:killer"}));
}

// Runs of a single-system type, broken by other types, keep every rule of the pass: queue order,
// components created during the pass run in it, disposed ones (by another or by themselves) drop
// out, a failure is logged and the run goes on, and a re-fetched instance runs once, at its new place.
TEST_F(EventSystemTest, RunsOfOneSystemKeepTheOrderAndTheRulesOfThePass) {
  auto solo = [](const std::string& name) { return ComponentFactory::Create<Solo, std::string>(name); };
  solo("s1");
  Solo* s2 = solo("s2");
  MakeTicker("t1");
  solo("s3")->spawnOnUpdate = true;
  Solo* s4 = solo("s4");
  // s5 is created here, after s4, and so stands behind it in the queue. It is disposed before its
  // turn comes.
  s4->victim = solo("s5");
  solo("s6")->disposeSelfOnUpdate = true;
  solo("s7")->throwOnUpdate = true;
  Game::EventSystem()->Update();
  // The queue is s1, s2, t1, s3 to s7, so t1 splits the Solo components into two runs. s5 is
  // missing because s4 disposed it, s6 shows because it disposes itself after writing, and s3+
  // comes last because it joined during the pass.
  EXPECT_EQ(TakeJournal(), (Journal{"start:t1", "solo:s1", "solo:s2", "update:t1", "update2:t1", "solo:s3",
                                    "solo:s4", "solo:s6", "solo:s7", "solo:s3+"}));
  EXPECT_EQ(log.Texts(LogSeverity::Error).size(), 1u);

  // Leaves a stale place for s2 near the front of the queue. If s9 reuses that instance, it must
  // not run there but once at the end.
  s2->Dispose();
  solo("s9");  // may be the instance s2 was, registered anew under another id
  Game::EventSystem()->Update();
  EXPECT_EQ(TakeJournal(), (Journal{"solo:s1", "update:t1", "update2:t1", "solo:s3", "solo:s4", "solo:s7",
                                    "solo:s3+", "solo:s9"}));
  // The errors add up over both frames: s7 throws again in the second one.
  EXPECT_EQ(log.Texts(LogSeverity::Error).size(), 2u);
}

TEST_F(EventSystemTest, SelfDisposalInUpdateStopsFurtherCalls) {
  MakeTicker("a")->disposeSelfOnUpdate = true;
  Game::EventSystem()->Update();
  Game::EventSystem()->Update();
  Game::EventSystem()->Update();
  // The second update system of the same component still ran in that pass (guarded loop goes on).
  EXPECT_EQ(TakeJournal(), (Journal{"start:a", "update:a", "destroy:a", "update2:a"}));
}

TEST_F(EventSystemTest, StartSystemRegisteringAComponentStartsItInSamePass) {
  ComponentFactory::Create<Starter>();
  Game::EventSystem()->Update();
  // Unlike a component created during the update pass, this one is started before its first
  // update, because the start pass was still running when it was created.
  EXPECT_EQ(TakeJournal(), (Journal{"start:starter", "start:late-born", "update:late-born", "update2:late-born"}));
}

TEST_F(EventSystemTest, ThrowingUpdateIsLoggedAndOthersStillRun) {
  MakeTicker("bad")->throwOnUpdate = true;
  MakeTicker("good");
  Game::EventSystem()->Update();
  EXPECT_EQ(TakeJournal(), (Journal{"start:bad", "start:good", "update:bad", "update2:bad", "update:good",
                                    "update2:good"}));
  const auto errors = log.Texts(LogSeverity::Error);
  ASSERT_EQ(errors.size(), 1u);
  // Searched for as a part of the text, since the log line may hold more than the type name and
  // the message.
  EXPECT_NE(errors[0].find("OrvModel.Exception: ticker failed: bad"), std::string::npos) << errors[0];
}

TEST_F(EventSystemTest, AwakeMatchesArityAndArgumentTypesAndRefusesAMismatchLoudly) {
  struct Case {
    const char* what;
    std::function<void()> create;
    Journal expected;
    std::string error;  // the failure's message, when the creation must fail
  };
  // Types must match exactly, with no numeric conversion: a long in place of the int is refused
  // although the number of arguments fits. A text literal is the exception and counts as a
  // std::string.
  const std::vector<Case> cases = {
      {"no arguments", [] { ComponentFactory::Create<Greeter>(); }, {"awake()"}, ""},
      {"one text", [] { ComponentFactory::Create<Greeter, std::string>("hi"); }, {"awake(hi)"}, ""},
      {"a text literal is a text", [] { ComponentFactory::Create<Greeter>("hi"); }, {"awake(hi)"}, ""},
      {"a text literal through AddComponent", [] { Game::Scene()->AddComponent<Greeter>("hey"); }, {"awake(hey)"}, ""},
      {"three arguments", [] { ComponentFactory::Create<Greeter, int, std::string, double>(1, "b", 3.0); },
       {"awake(1,b,3)"}, ""},
      {"three arguments of other types", [] { ComponentFactory::Create<Greeter, long, std::string, double>(1, "b", 3.0); },
       {},
       "no awake system of Greeter takes (long, std::string, double)"},
      {"an int where no awake takes one", [] { ComponentFactory::Create<Greeter>(7); }, {},
       "no awake system of Greeter takes (int)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    journal.clear();
    // Taken before each case, so a refused creation can be shown to have left the number of
    // registered components unchanged.
    const size_t registered = Game::EventSystem()->ComponentCount();
    if (c.error.empty()) {
      c.create();
    } else {
      try {
        c.create();
        ADD_FAILURE() << "expected the creation to fail";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.error);
      }
      EXPECT_EQ(Game::EventSystem()->ComponentCount(), registered) << "no component is left behind unawoken";
    }
    EXPECT_EQ(journal, c.expected);
    // One case adds its Greeter to the scene, where a second one would count as a duplicate. For
    // the other cases this call finds nothing and does nothing.
    Game::Scene()->RemoveComponent<Greeter>();
  }
  // A mismatch is reported by the exception alone and leaves no log line.
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(EventSystemTest, OneClassImplementingTwoKindsServesBoth) {
  ComponentFactory::Create<Dual>();
  Game::EventSystem()->Update();
  Game::EventSystem()->LateUpdate();
  EXPECT_EQ(TakeJournal(), (Journal{"dual:update", "dual:late"}));
}

TEST_F(EventSystemTest, EventHandlersRunInOrderAndAFailureDoesNotStopTheNext) {
  Game::EventSystem()->Run("LoadingBegin");
  EXPECT_EQ(TakeJournal(), (Journal{"first", "second"}));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "handler failed"));
}

TEST_F(EventSystemTest, EventArgumentsReachTypedHandlers) {
  // The template arguments are spelled out because the plain literals would be passed as int,
  // which the handler doesn't accept as int64_t.
  Game::EventSystem()->Run<int64_t, int, int64_t>("NumbericChange", 7, 1001, 1950);
  // The literal arrives as a std::string, so callers need not convert it themselves.
  Game::EventSystem()->Run("Text", "literal");
  Game::EventSystem()->Run("Text2", std::string("string"));
  EXPECT_EQ(TakeJournal(), (Journal{"numeric:7,1001,1950", "text:literal", "text:string"}));
}

TEST_F(EventSystemTest, WrongArityOrTypeIsLoggedNotThrown) {
  Game::EventSystem()->Run("Text");                  // too few arguments
  Game::EventSystem()->Run("Text", 5);               // wrong type
  Game::EventSystem()->Run("NeverRegistered", 1, 2); // no handlers: nothing happens
  EXPECT_TRUE(journal.empty());
  const auto errors = log.Texts(LogSeverity::Error);
  // Two of the three calls log an error, in the order they were made: too few arguments gives the
  // first, the wrong type the second. An event without handlers logs nothing.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("not implemented"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("the handler expects"), std::string::npos) << errors[1];
}

TEST_F(EventSystemTest, EventProxyForwardsEveryArityAsOneList) {
  std::vector<std::vector<std::any>> calls;
  Game::EventSystem()->RegisterEvent("Proxy", MakeRef<EventProxy>([&](std::vector<std::any>& args) {
    // Stores a copy, because `args` is a reference that need not outlive the call.
    calls.push_back(args);
  }));
  Game::EventSystem()->Run("Proxy");
  Game::EventSystem()->Run("Proxy", 1, std::string("two"), 3.5);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].empty());
  ASSERT_EQ(calls[1].size(), 3u);
  // any_cast throws when the stored type differs, so these lines also check that each argument
  // kept its type.
  EXPECT_EQ(std::any_cast<int>(calls[1][0]), 1);
  EXPECT_EQ(std::any_cast<std::string>(calls[1][1]), "two");
  EXPECT_EQ(std::any_cast<double>(calls[1][2]), 3.5);
}

TEST_F(EventSystemTest, MarkedClassThatIsNoHandlerIsReportedOncePerAttribute) {
  Assembly module("Broken");
  // Two markers on one class give two identical error entries, and neither event name gets a
  // handler.
  module.Register<NotAHandler>(EventAttribute("A"), EventAttribute("B"));
  RegisterModule(std::move(module));
  const auto errors = log.Texts(LogSeverity::Error);
  EXPECT_EQ(errors, (std::vector<std::string>{"NotAHandler 没有继承IEvent", "NotAHandler 没有继承IEvent"}));
  Game::EventSystem()->Run("A");
  EXPECT_TRUE(journal.empty());
}

TEST_F(EventSystemTest, ReRegisteringAModuleRebuildsRegistriesAndRunsLoadSystems) {
  MakeTicker("a");
  Game::EventSystem()->Update();
  // The result is dropped on purpose, so the entries of the first frame don't mix with those of
  // the reload.
  TakeJournal();

  RegisterModule(TestModule());
  EXPECT_EQ(TakeJournal(), (Journal{"load:a"})) << "the reload runs load systems of live components";
  Game::EventSystem()->Update();
  EXPECT_EQ(TakeJournal(), (Journal{"update:a", "update2:a"})) << "no system is registered twice";
  Game::EventSystem()->Run("LoadingBegin");
  EXPECT_EQ(TakeJournal(), (Journal{"first", "second"})) << "no handler is registered twice";
  // The second registration replaced the module of the same kind and didn't add another beside it.
  EXPECT_EQ(Game::EventSystem()->GetAll().size(), 1u);
}

TEST_F(EventSystemTest, QueuesAreFixedWhenAComponentRegisters) {
  // Registered under a module without Ticker systems: a later registration adding them does not
  // queue the existing component for updates.
  RegisterModule(Assembly("Empty"));
  // Created without arguments and named by hand, because the module now in force has no awake
  // system that would set the name.
  Ticker* early = ComponentFactory::Create<Ticker>();
  early->name = "early";
  RegisterModule(TestModule());
  MakeTicker("late");
  Game::EventSystem()->Update();
  // The early ticker is missing from every queue, start included, even though its systems exist by
  // now.
  EXPECT_EQ(TakeJournal(), (Journal{"start:late", "update:late", "update2:late"}));
}

TEST_F(EventSystemTest, ModulesAreListedInKindOrderAndAbsentKindIsAnError) {
  RegisterModule(Assembly("Model"));
  // Editor is added before Hotfix but listed after it, so the order comes from the kind and not
  // from the time of adding.
  Game::EventSystem()->Add(DLLType::Editor, Assembly("Editor"));
  Game::EventSystem()->Add(DLLType::Hotfix, Assembly("Hotfix"));
  const auto all = Game::EventSystem()->GetAll();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->Name(), "Model");
  EXPECT_EQ(all[1]->Name(), "Hotfix");
  EXPECT_EQ(all[2]->Name(), "Editor");
  Game::Close();
  EXPECT_THROW(Game::EventSystem()->Get(DLLType::Hotfix), KeyNotFoundException);
}

TEST_F(EventSystemTest, RegistrationTableRejectsADuplicateIdAndIgnoresAbsentRemoval) {
  Ticker* ticker = MakeTicker("a");
  // The factory has already registered the ticker, so a second Add meets the same id.
  EXPECT_THROW(Game::EventSystem()->Add(ticker), ArgumentException);
  Game::EventSystem()->Remove(12345);
  EXPECT_EQ(Game::EventSystem()->Get(ticker->InstanceId()), ticker);
  // Takes the ticker out of the table without disposing it: no destroy entry appears below, and
  // its pending start is dropped too.
  Game::EventSystem()->Remove(ticker->InstanceId());
  EXPECT_EQ(Game::EventSystem()->Get(ticker->InstanceId()), nullptr);
  Game::EventSystem()->Update();
  EXPECT_TRUE(TakeJournal().empty()) << "an unregistered component drops out of the queues";
}

TEST_F(EventSystemTest, ReloadFromInsideAnUpdateSystemIsSafe) {
  MakeTicker("a");
  ComponentFactory::Create<Reloader>()->reload = true;
  MakeTicker("b");
  Game::EventSystem()->Update();
  // The load entries fall inside the update pass, right where the reload was asked for. The pass
  // then goes on with b and neither repeats a nor loses its place.
  EXPECT_EQ(TakeJournal(), (Journal{"start:a", "start:b", "update:a", "update2:a", "reloader", "load:a", "load:b",
                                    "update:b", "update2:b"}));
  // A further frame shows that the reload didn't queue any component twice.
  Game::EventSystem()->Update();
  EXPECT_EQ(TakeJournal(), (Journal{"update:a", "update2:a", "reloader", "update:b", "update2:b"}));
}

TEST_F(EventSystemTest, AnUpdateStartedFromInsideTheUpdatePassDoesNothing) {
  ComponentFactory::Create<Reloader>()->nestedUpdate = true;
  MakeTicker("a");
  Game::EventSystem()->Update();
  // The reloader stands ahead of a in the queue, so a nested pass that did run would add a second
  // pair of updates for a.
  EXPECT_EQ(TakeJournal(), (Journal{"start:a", "reloader", "update:a", "update2:a"}));
}

TEST_F(EventSystemTest, PerFramePassesAllocateNothing) {
  // Dual's entries are short enough for the small-string buffer of the common standard libraries,
  // so writing them needs no heap memory of its own.
  for (int i = 0; i < 1000; ++i) ComponentFactory::Create<Dual>();
  Game::EventSystem()->Update();  // first frame: start pass and queue warm-up
  Game::EventSystem()->LateUpdate();
  journal.clear();
  // Room for far more than the 2000 entries to come, so the journal can't grow while allocations
  // are counted. It must be reserved before the counter is created.
  journal.reserve(10'000);

  OrvTest::AllocationCounter counter;
  Game::EventSystem()->Update();
  Game::EventSystem()->LateUpdate();
  EXPECT_EQ(counter.Count(), 0);
  // 1000 components with one update and one late update each give 2000 entries, which proves that
  // the counted passes did their work.
  EXPECT_EQ(journal.size(), 2000u);
}

}  // namespace
