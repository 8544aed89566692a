/*
 * Tests the timer table against a clock that moves only when a test sets or advances it.
 * Coroutines wait on the table and write to a journal when resumed, so the journal shows which
 * waits fired and in what order; Counted locals show that cancelled or abandoned waits free their
 * frames. Nothing fires until Update runs, called directly or through the frame loop. The later
 * tests change the table from resumed code while Update is still walking it: they cancel waits,
 * start new ones, throw, or dispose the table.
 */
#include "core/ComponentFactory.h"
#include "core/CoreTypes.h"
#include "core/FrameLoop.h"
#include "core/Scene.h"
#include "core/TimerComponent.h"
#include "support/Counted.h"
#include "support/FrameworkFixture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OrvModel;
using OrvTest::Counted;

namespace {

std::vector<std::string> journal;

class TimerComponentTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    journal.clear();
    Counted::alive = 0;
    RegisterModule(CoreTypes());
    timers = Game::Scene()->GetComponent<TimerComponent>();
    // Stops the setup when the root scene has no timer table, since nearly every test uses this
    // pointer unchecked.
    ASSERT_NE(timers, nullptr);
  }
  void TearDown() override {
    // The base teardown comes first, because some tests end with waits still pending, such as the
    // one of 10,000 that never comes due. Their frames must be gone once it returns, and only then
    // is the count meaningful.
    FrameworkFixture::TearDown();
    EXPECT_EQ(Counted::alive, 0) << "every waiting frame was freed";
  }

  // Waits and writes the label to the journal when resumed.
  Task<> Wait(std::string label, int64_t delay) {
    // The label is a by-value parameter, so the suspended frame owns its text after the caller's
    // argument is gone.
    Counted local;
    const bool fired = co_await timers->WaitAsync(delay);
    // A wait that resumed with false would be marked in the journal and so fail the comparison.
    journal.push_back(label + (fired ? "" : " (false)"));
  }
  Task<> WaitTill(std::string label, int64_t till) {
    co_await timers->WaitTillAsync(till);
    journal.push_back(label);
  }
  Task<> WaitCancellable(std::string label, int64_t delay, CancellationToken token) {
    Counted local;
    co_await timers->WaitAsync(delay, token);
    journal.push_back(label);
  }

  // The starting time, from which the due times in the tests are worked out: a delay of 100 is due
  // at 1'000'100.
  OrvTest::ManualClock clock{1'000'000};
  TimerComponent* timers = nullptr;
};

TEST_F(TimerComponentTest, ZeroAndNegativeDelaysFireAtTheNextUpdateNeverInsideTheCall) {
  Wait("zero", 0).Detach();
  // Due at 999'950, before the zero delay's 1'000'000, so it fires first although it was started
  // second.
  Wait("negative", -50).Detach();
  Task<bool> past = timers->WaitTillAsync(5);
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(past.IsCompleted());
  timers->Update();
  EXPECT_EQ(journal, (std::vector<std::string>{"negative", "zero"})) << "in order of due time";
  EXPECT_TRUE(past.IsCompleted());
}

TEST_F(TimerComponentTest, FiveHundredMillisecondsWithAManualClock) {
  Wait("500", 500).Detach();
  // The second reading is one millisecond short of the due time 1'000'500.
  for (const int64_t now : {1'000'000, 1'000'499}) {
    clock.Set(now);
    timers->Update();
    EXPECT_TRUE(journal.empty()) << now;
  }
  clock.Set(1'000'500);
  timers->Update();
  EXPECT_EQ(journal, (std::vector<std::string>{"500"}));
}

TEST_F(TimerComponentTest, EqualDueTimesFireInStartOrderAndLaterOnesWait) {
  Wait("a", 100).Detach();
  Wait("late", 300).Detach();
  // Started after the longer wait on purpose: due time decides first, and the order of starting
  // only settles ties.
  Wait("b", 100).Detach();
  Wait("c", 100).Detach();
  clock.Advance(200);
  timers->Update();
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "c"}));
  // 1'000'000 + 300, the due time of the one wait still pending.
  EXPECT_EQ(timers->minTime, 1'000'300) << "the first due time not yet due";
  clock.Advance(100);
  timers->Update();
  EXPECT_EQ(journal.back(), "late");
}

TEST_F(TimerComponentTest, AnIdleUpdateReadsTheClockOnceAndWalksNothing) {
  Wait("far", 10'000).Detach();
  timers->Update();  // sets minTime to the pending due time
  const int64_t reads = clock.Reads();
  for (int i = 0; i < 10; ++i) timers->Update();
  // One reading for each of the ten calls; a lookup for each timer would add more.
  EXPECT_EQ(clock.Reads() - reads, 10);
  EXPECT_TRUE(journal.empty());
}

TEST_F(TimerComponentTest, StartingAWaitReadsTheClockOnceForItsDueTimeAndItsId) {
  const int64_t reads = clock.Reads();
  Wait("one read", 40).Detach();
  // With two readings a real clock could move between them, and the due time and the id would then
  // come from different moments.
  EXPECT_EQ(clock.Reads() - reads, 1);
  ASSERT_EQ(timers->timers.size(), 1u);
  EXPECT_EQ(timers->timers.begin()->second.Time, 1'000'040);
}

TEST_F(TimerComponentTest, CancelledWaitNeverCompletesAndALaterWaitStillDoes) {
  CancellationTokenSource source;
  WaitCancellable("cancelled", 100, source.Token()).Detach();
  EXPECT_EQ(Counted::alive, 1);
  source.Cancel();
  EXPECT_EQ(Counted::alive, 0) << "the waiting coroutine was destroyed, not resumed";
  Wait("second", 100).Detach();
  clock.Advance(100);
  timers->Update();
  EXPECT_EQ(journal, (std::vector<std::string>{"second"}));
}

TEST_F(TimerComponentTest, ACancelledWaitLeavesNoDueTimeEntryBehind) {
  CancellationTokenSource source;
  WaitCancellable("cancelled", 60'000, source.Token()).Detach();
  // Read before cancelling, so the zero below shows a removal and not an entry that was never
  // made.
  EXPECT_EQ(timers->timeId.Count(), 1);
  source.Cancel();
  EXPECT_EQ(timers->timeId.Count(), 0);
  EXPECT_TRUE(timers->timers.empty());
}

TEST_F(TimerComponentTest, CancellingDuringTheWalkSkipsOnlyTheCancelledTimer) {
  CancellationTokenSource source;
  auto first = [this, &source]() -> Task<> {
    co_await timers->WaitAsync(10);
    journal.push_back("a");
    source.Cancel();  // b, due at the same time and later in the list being walked
  };
  first().Detach();
  // Has the same due time as the first wait, so it is already part of the walk when the first
  // coroutine cancels it.
  WaitCancellable("b", 10, source.Token()).Detach();
  Wait("c", 10).Detach();
  clock.Advance(10);
  timers->Update();
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(timers->timeId.Count(), 0);
}

TEST_F(TimerComponentTest, CancellingAfterFiringAndRemovingUnknownIdsDoNothing) {
  CancellationTokenSource source;
  WaitCancellable("fired", 10, source.Token()).Detach();
  clock.Advance(10);
  timers->Update();
  // The timer has already fired and left the table, so this late cancellation must find nothing to
  // remove and must not disturb the journal.
  source.Cancel();
  timers->Remove(123456789);
  EXPECT_EQ(journal, (std::vector<std::string>{"fired"}));
  EXPECT_TRUE(timers->timers.empty());
}

TEST_F(TimerComponentTest, AlreadyCancelledTokenGivesAWaitThatNeverCompletes) {
  CancellationTokenSource source;
  source.Cancel();
  // With a live token a delay of 0 would fire at the very next Update, so the empty journal is due
  // to the cancellation alone.
  WaitCancellable("never", 0, source.Token()).Detach();
  timers->Update();
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(timers->timers.empty());
}

TEST_F(TimerComponentTest, TimersStartedByResumedCode) {
  // Resumed at due time T, the coroutine starts three more waits: one for T itself (the list being
  // walked), one for a later collected due time, one for a due time not collected in this Update.
  const int64_t t = clock.Now() + 100;
  // The closure holds t and this, and the coroutine reads them through it after resuming. It must
  // therefore stay a named local until the last Update.
  auto chain = [this, t]() -> Task<> {
    Counted local;
    co_await timers->WaitTillAsync(t);
    journal.push_back("first");
    WaitTill("same due time", t).Detach();
    WaitTill("later collected", t + 50).Detach();
    WaitTill("next update", t + 500).Detach();
  };
  chain().Detach();
  // The clock stands at t - 100, so this is due at t + 50 and the next one at t.
  Wait("collected", 150).Detach();
  Wait("after first", 100).Detach();
  // Makes t and t + 50 due, but not t + 500.
  clock.Set(t + 60);
  timers->Update();
  // Waits added to a due time during the walk go behind those already there: "same due time"
  // follows "after first", and "later collected" follows "collected".
  EXPECT_EQ(journal, (std::vector<std::string>{"first", "after first", "same due time", "collected", "later collected"}));
  timers->Update();
  EXPECT_EQ(journal.size(), 5u) << "each fired exactly once";
  clock.Set(t + 500);
  timers->Update();
  EXPECT_EQ(journal.back(), "next update");
}

// Tens of thousands pending: Update then looks timers up ahead of firing them. Resumed code that
// cancels later waits and starts many more under a collected due time (growing the id table under
// the walk) still sees every wait fire once, in due-time and start order, and no cancelled
// one.
TEST_F(TimerComponentTest, ALargeTableFiresInOrderWhileResumedCodeCancelsAndStartsWaits) {
  constexpr int Count = 70'000;
  constexpr int Added = 20'000;
  std::vector<int> fired;
  CancellationTokenSource source;
  auto wait = [this, &fired](int index, int64_t delay, CancellationToken token) -> Task<> {
    co_await timers->WaitAsync(delay, token);
    fired.push_back(index);
  };
  auto first = [&]() -> Task<> {
    co_await timers->WaitAsync(0);
    // A marker below every real index, to show that this coroutine ran before the numbered ones.
    fired.push_back(-1);
    // Cancels each seventh wait before any of the numbered ones has fired, since this coroutine
    // was started first at the earliest due time.
    source.Cancel();
    for (int i = 0; i < Added; ++i) wait(Count + i, 0, CancellationToken()).Detach();
  };
  first().Detach();
  // Delays cycle through 0, 1 and 2, which spreads the waits over three due times; each index
  // divisible by 7 gets the token that is cancelled.
  for (int i = 0; i < Count; ++i) wait(i, i % 3, i % 7 == 0 ? source.Token() : CancellationToken()).Detach();
  clock.Advance(2);
  timers->Update();

  std::vector<int> expected{-1};
  for (int due = 0; due < 3; ++due) {
    // Stepping by 3 from due lists the indexes that share a due time in the order they were
    // started: 0, 3, 6, then 1, 4, 7, and so on.
    for (int i = due; i < Count; i += 3) {
      if (i % 7 != 0) expected.push_back(i);
    }
    // Started at the clock's reading, the last collected due time: they fire after its own waits.
    if (due == 2) {
      for (int i = 0; i < Added; ++i) expected.push_back(Count + i);
    }
  }
  // 1 marker, 60'000 of the 70'000 waits left after cancelling, and 20'000 added ones: 80'001
  // entries. The sizes must match before the loop below indexes both lists.
  ASSERT_EQ(fired.size(), expected.size());
  for (size_t i = 0; i < fired.size(); ++i) ASSERT_EQ(fired[i], expected[i]) << "at " << i;
  EXPECT_TRUE(timers->timers.empty());
  EXPECT_EQ(timers->timeId.Count(), 0);
}

TEST_F(TimerComponentTest, AFailureInResumedCodeFailsOnlyThatCode) {
  auto failing = [this]() -> Task<> {
    co_await timers->WaitAsync(10);
    throw Exception("resumed code failed");
  };
  Task<> failed = failing();
  Wait("other", 10).Detach();
  clock.Advance(10);
  timers->Update();
  // The other wait shares the due time and was started later, so it fires only if the exception
  // does not break off the walk.
  EXPECT_EQ(journal, (std::vector<std::string>{"other"}));
  EXPECT_TRUE(failed.IsCompleted());
  auto observe = [&]() -> Task<> {
    try {
      // The failure stayed in the Task; awaiting it is what brings the exception out.
      co_await failed;
    } catch (const Exception& e) {
      journal.push_back(e.Message());
    }
  };
  observe().Detach();
  EXPECT_EQ(journal.back(), "resumed code failed");
}

TEST_F(TimerComponentTest, DisposingTheTableAbandonsItsWaits) {
  // A scene of its own gives the test a second table that can be disposed while the fixture's root
  // scene stays intact.
  auto* own = Game::Scene()->AddComponent<Scene>();
  auto* table = own->AddComponent<TimerComponent>();
  auto waiter = [table]() -> Task<> {
    Counted local;
    co_await table->WaitAsync(10);
    journal.push_back("never");
  };
  waiter().Detach();
  EXPECT_EQ(Counted::alive, 1);
  own->Dispose();
  // Disposing the scene reaches its timer component, whose pending wait is destroyed without being
  // resumed.
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_TRUE(table->timers.empty());
}

TEST_F(TimerComponentTest, ResumedCodeThatDisposesTheTableEndsTheWalkSafely) {
  auto* own = Game::Scene()->AddComponent<Scene>();
  auto* table = own->AddComponent<TimerComponent>();
  auto disposer = [table, own]() -> Task<> {
    co_await table->WaitAsync(0);
    journal.push_back("disposing");
    // Called from inside table->Update, while the second wait with the same due time is still to
    // come in the walk.
    own->Dispose();
  };
  auto other = [table]() -> Task<> {
    Counted local;
    co_await table->WaitAsync(0);
    journal.push_back("never");
  };
  disposer().Detach();
  other().Detach();
  table->Update();
  // The second coroutine was due in this same Update, but its wait went away with the table.
  EXPECT_EQ(journal, (std::vector<std::string>{"disposing"}));
}

TEST_F(TimerComponentTest, TheFrameLoopDrivesTheRootSceneTimers) {
  FrameLoop init;
  init.contex.Install();
  Wait("frame", 16).Detach();
  // The clock has not moved yet, so the loop runs the timers without firing the wait.
  init.Update();
  EXPECT_TRUE(journal.empty());
  clock.Advance(16);
  // Nothing here calls the table directly, so the journal entry proves that the frame loop updates
  // it.
  init.Update();
  EXPECT_EQ(journal, (std::vector<std::string>{"frame"}));
}

}  // namespace
