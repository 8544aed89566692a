/*
 * Follows a numeric change to the watchers marked for its type. A write on a unit's
 * NumericComponent raises an event, which reaches the NumericWatcherComponent on the game scene,
 * and that runs its INumericWatcher instances in order. The table of instances is built from the
 * registered types when the component is added and rebuilt on a load pass. The test watchers
 * report into one shared list, cleared before each test, so the tests can check order, instance,
 * id and value. Failing watchers, wrongly marked types and a reload during a run are covered too.
 */
#include "scene/NumericWatcherComponent.h"

#include "core/ComponentFactory.h"
#include "core/Entity.h"
#include "core/EventIdType.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "scene/INumericWatcher.h"
#include "scene/NumericComponent.h"
#include "scene/NumericWatcherAttribute.h"
#include "scene/NumericWatcher_Hp_ShowUI.h"
#include "scene/SceneTypes.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace OrvModel;

namespace {

// One watcher run as seen from inside the watcher. The instance pointer serves only to tell
// objects apart and is not dereferenced.
struct Call {
  std::string watcher;
  const void* instance;
  int64_t id;
  int32_t value;
  bool operator==(const Call&) const = default;
};
// Shared at file level because the watchers are registered by type and the tests have no instance
// to ask.
std::vector<Call> calls;

// Differs from the second watcher only in its label, which is what makes the running order
// visible.
class FirstSpeedWatcher : public INumericWatcher {
 public:
  void Run(int64_t id, int32_t value) override { calls.push_back({"first", this, id, value}); }
};
class SecondSpeedWatcher : public INumericWatcher {
 public:
  void Run(int64_t id, int32_t value) override { calls.push_back({"second", this, id, value}); }
};
class ThrowingWatcher : public INumericWatcher {
 public:
  // Records before it throws, so a test can tell a watcher that failed from one that was not
  // reached.
  void Run(int64_t id, int32_t value) override {
    calls.push_back({"throwing", this, id, value});
    throw std::runtime_error("watcher failed");
  }
};
// Reloads the table it is being run from.
class ReloadingWatcher : public INumericWatcher {
 public:
  // The call is recorded first, because Load replaces the table entries, this watcher's own among
  // them, while this method is still running.
  void Run(int64_t id, int32_t value) override {
    calls.push_back({"reloading", this, id, value});
    Game::Scene()->GetComponent<NumericWatcherComponent>()->Load();
  }
};
// Marked as a watcher without being one.
class NotAWatcher : public Object {};

class NumericWatcherComponentTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    // The list outlives the fixture, so entries from the previous test would otherwise be counted
    // here.
    calls.clear();
  }

  // Registers the runtime's numeric types followed by the test's own marked types.
  void Register(Assembly extra) { RegisterModule(SceneNumericTypes().Append(extra)); }

  // Adding the component already fills its table from the types registered so far; the tests
  // inspect it without calling Load first.
  NumericWatcherComponent* AddWatchers() { return Game::Scene()->AddComponent<NumericWatcherComponent>(); }

  // The id belongs to the entity, and it is the id the watchers later receive.
  NumericComponent* AddUnit(int64_t id) {
    return ComponentFactory::CreateWithId<Entity>(id)->AddComponent<NumericComponent>();
  }
};

TEST_F(NumericWatcherComponentTest, AComponentWriteReachesTheWatchersOfItsFinalTypeInOrder) {
  Assembly extra;
  // Registration order matters here: the watchers are expected to run in the order in which they
  // were registered.
  extra.Register<FirstSpeedWatcher>(NumericWatcherAttribute(NumericType::Speed));
  extra.Register<SecondSpeedWatcher>(NumericWatcherAttribute(NumericType::Speed));
  Register(std::move(extra));
  AddWatchers();

  // The write goes to SpeedBase, but the watchers listen on Speed. They get the recomputed final
  // value in ten-thousandths, 3.5 × 10000 = 35000.
  AddUnit(7)->Set(NumericType::SpeedBase, 3.5f);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].watcher, "first");
  EXPECT_EQ(calls[1].watcher, "second");
  for (const Call& call : calls) {
    EXPECT_EQ(call.id, 7);
    EXPECT_EQ(call.value, 35000);
  }
  EXPECT_TRUE(log.Texts(LogSeverity::Error).empty());
}

TEST_F(NumericWatcherComponentTest, LoadMakesOneInstancePerAttributeAndKeepsTheRuntimeHpWatcher) {
  Assembly extra;
  // One type with two attributes is entered under two numeric types, with a separate instance for
  // each.
  extra.Register<FirstSpeedWatcher>(NumericWatcherAttribute(NumericType::Speed),
                                    NumericWatcherAttribute(NumericType::MaxHp));
  extra.Register<SecondSpeedWatcher>(NumericWatcherAttribute(NumericType::Speed));
  Register(std::move(extra));
  NumericWatcherComponent* watchers = AddWatchers();

  // Three keys: Speed and MaxHp from this test, and Hp from the runtime's own watcher, which
  // Register puts in front.
  ASSERT_EQ(watchers->allWatchers.size(), 3u);
  ASSERT_EQ(watchers->allWatchers[NumericType::Hp].size(), 1u);
  EXPECT_NE(dynamic_cast<NumericWatcher_Hp_ShowUI*>(watchers->allWatchers[NumericType::Hp][0].get()), nullptr);
  ASSERT_EQ(watchers->allWatchers[NumericType::Speed].size(), 2u);
  ASSERT_EQ(watchers->allWatchers[NumericType::MaxHp].size(), 1u);

  // Speed runs two watchers and MaxHp one, so the third call is the MaxHp instance of the first
  // watcher.
  watchers->Run(NumericType::Speed, 1, 10);
  watchers->Run(NumericType::MaxHp, 1, 20);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].watcher, "first");
  EXPECT_EQ(calls[2].watcher, "first");
  EXPECT_NE(calls[0].instance, calls[2].instance) << "two attributes give two instances";

  // Running an attribute without watchers, and the Hp watcher itself, does nothing.
  calls.clear();
  watchers->Run(NumericType::SpeedBase, 1, 10);
  watchers->Run(NumericType::Hp, 1, 10);
  EXPECT_TRUE(calls.empty());
}

TEST_F(NumericWatcherComponentTest, EveryLoadPassRebuildsTheTable) {
  // Only the runtime's own types are registered, so nothing listens on Speed yet.
  Register(Assembly());
  NumericWatcherComponent* watchers = AddWatchers();
  EXPECT_TRUE(watchers->allWatchers[NumericType::Speed].empty());

  // A later registration (a reload) runs the load systems of the live component.
  Assembly extra;
  extra.Register<FirstSpeedWatcher>(NumericWatcherAttribute(NumericType::Speed));
  // Passed as a copy, not moved, because the same module is registered again below.
  Register(extra);
  // Read through the pointer obtained earlier: the live component was refilled, not replaced.
  EXPECT_EQ(watchers->allWatchers[NumericType::Speed].size(), 1u);

  // Registering the same module again starts from an empty table: no watcher is entered twice.
  Register(extra);
  EXPECT_EQ(watchers->allWatchers[NumericType::Speed].size(), 1u);
}

TEST_F(NumericWatcherComponentTest, AFailingWatcherStopsTheRestOfThatCallAndIsLogged) {
  Assembly extra;
  extra.Register<ThrowingWatcher>(NumericWatcherAttribute(NumericType::Speed));
  extra.Register<SecondSpeedWatcher>(NumericWatcherAttribute(NumericType::Speed));
  Register(std::move(extra));
  NumericWatcherComponent* watchers = AddWatchers();

  // Called directly, Run lets the watcher's exception through to the caller, and the second
  // watcher is not reached.
  EXPECT_THROW(watchers->Run(NumericType::Speed, 1, 1), std::runtime_error);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].watcher, "throwing");

  // Through the event, the event system's guard logs it; the write itself stands.
  calls.clear();
  NumericComponent* numeric = AddUnit(9);
  numeric->Set(NumericType::SpeedBase, 2);
  // The final value was stored before the event was raised, so the failing watcher does not undo
  // it.
  EXPECT_EQ(numeric->GetAsInt(NumericType::Speed), 2);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "watcher failed"));
}

TEST_F(NumericWatcherComponentTest, WithoutAWatcherComponentAChangeDoesNothing) {
  Assembly extra;
  extra.Register<FirstSpeedWatcher>(NumericWatcherAttribute(NumericType::Speed));
  Register(std::move(extra));

  // No AddWatchers call here: the watcher type is registered, but the scene has no component to
  // run it.
  NumericComponent* numeric = AddUnit(3);
  numeric->Set(NumericType::SpeedBase, 4);
  EXPECT_EQ(numeric->GetAsInt(NumericType::Speed), 4);
  EXPECT_TRUE(calls.empty());
  // Checks the whole log, not just errors, so the absent component must not be reported even as a
  // warning.
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(NumericWatcherComponentTest, AMarkedTypeThatIsNotAWatcherFailsTheLoadAndKeepsTheTable) {
  Assembly good;
  good.Register<FirstSpeedWatcher>(NumericWatcherAttribute(NumericType::Speed));
  // Copied, because this module is the basis for the bad one below.
  Register(good);
  NumericWatcherComponent* watchers = AddWatchers();

  // The load pass of this registration fails inside the event system's guard, which logs it.
  Assembly bad = good;
  bad.Register<NotAWatcher>(NumericWatcherAttribute(NumericType::Hp));
  Register(bad);
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "NotAWatcher"));
  // The direct call shows the exception type, which the guard turned into a log line during
  // registration.
  EXPECT_THROW(watchers->Load(), InvalidOperationException);

  // The earlier table is still in place after two failed loads, and its watcher still runs.
  ASSERT_EQ(watchers->allWatchers[NumericType::Speed].size(), 1u);
  watchers->Run(NumericType::Speed, 1, 1);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(NumericWatcherComponentTest, AWatcherMayReloadTheTableWhileItRuns) {
  Assembly extra;
  extra.Register<ReloadingWatcher>(NumericWatcherAttribute(NumericType::Speed));
  extra.Register<SecondSpeedWatcher>(NumericWatcherAttribute(NumericType::Speed));
  Register(std::move(extra));
  NumericWatcherComponent* watchers = AddWatchers();

  // Run has to finish with the list it started on. The first watcher swaps the table midway, yet
  // the second is still called, once and with the original value.
  watchers->Run(NumericType::Speed, 5, 6);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].watcher, "reloading");
  EXPECT_EQ(calls[1].watcher, "second");
  EXPECT_EQ(calls[1].value, 6);
}

}  // namespace
