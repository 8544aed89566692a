/*
 * Exercises Task and TaskCompletionSource through a chain of three coroutines: Top awaits Middle,
 * Middle awaits AwaitSource, and that one awaits the source's task. A shared journal records the
 * order in which they run, while Counted locals inside the coroutines show whether frames are
 * freed. Completing a source on the main thread resumes the chain inside the completing call;
 * completing or dropping it on another thread takes effect when the installed context is drained
 * by Update. Further tests cover failures, moves of a Task, detached coroutines and eight threads
 * completing sources at once.
 */
#include "core/FrameLoop.h"
#include "core/OneThreadSynchronizationContext.h"
#include "core/TaskCompletionSource.h"
#include "support/CapturingLogSink.h"
#include "support/Counted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace OrvModel;
using OrvTest::Counted;

namespace {

// Shared by the coroutines below and cleared in SetUp, so a test sees only its own entries.
std::vector<std::string> journal;

// The innermost link of the chain. It adds 1 to the source's value, so a result shows that this
// step ran exactly once. The task is taken by value, which keeps it alive in the frame while the
// coroutine is suspended.
Task<int> AwaitSource(Task<int> source) {
  Counted local;
  journal.push_back("c1 waits");
  const int value = co_await source;
  journal.push_back("c1 resumed " + std::to_string(value));
  co_return value + 1;
}

// Multiplies by 10 after the inner step added 1, so a wrong order of steps would show in the
// number: 4 gives (4 + 1) * 10 = 50, not 41.
Task<int> Middle(Task<int> source) {
  Counted local;
  const int value = co_await AwaitSource(std::move(source));
  journal.push_back("c2 resumed");
  co_return value * 10;
}

// Writes through out only on success. A failure ends here as a journal entry, so the Task returned
// by Top completes normally in both cases. The pointed-to int must outlive the coroutine.
Task<> Top(Task<int> source, int* out) {
  Counted local;
  try {
    *out = co_await Middle(std::move(source));
    journal.push_back("c3 resumed");
  } catch (const std::exception& e) {
    journal.push_back(std::string("c3 caught ") + e.what());
  }
}

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    // The counter is static, so a leak in one test would otherwise make the following ones fail
    // too.
    Counted::alive = 0;
  }
  // Runs after the locals of the test body are gone, so whatever is still counted here belongs to
  // a frame that nothing freed.
  void TearDown() override { EXPECT_EQ(Counted::alive, 0) << "every coroutine frame was freed"; }
};

TEST_F(TaskTest, CoroutineRunsEagerlyToItsFirstIncompleteAwait) {
  TaskCompletionSource<int> tcs;
  Task<int> task = AwaitSource(tcs.GetTask());
  // The entry is there before anything has been completed, so the body started inside the call and
  // not at a later await.
  EXPECT_EQ(journal, (std::vector<std::string>{"c1 waits"}));
  EXPECT_FALSE(task.IsCompleted());
  tcs.SetResult(1);
  EXPECT_TRUE(task.IsCompleted());
}

TEST_F(TaskTest, MainThreadCompletionResumesInsideTheCompletingCall) {
  TaskCompletionSource<int> tcs;
  int result = 0;
  Task<> top = Top(tcs.GetTask(), &result);
  journal.push_back("before SetResult");
  tcs.SetResult(4);
  journal.push_back("after SetResult");
  // The resumed entries stand between the two markers, innermost coroutine first, which proves
  // that SetResult returns only after the whole chain has run.
  EXPECT_EQ(journal, (std::vector<std::string>{"c1 waits", "before SetResult", "c1 resumed 4", "c2 resumed",
                                               "c3 resumed", "after SetResult"}));
  EXPECT_EQ(result, 50);
  EXPECT_TRUE(top.IsCompleted());
}

TEST_F(TaskTest, AwaitingACompletedTaskDoesNotSuspend) {
  TaskCompletionSource<int> tcs;
  tcs.SetResult(7);
  int result = 0;
  Task<> top = Top(tcs.GetTask(), &result);
  EXPECT_TRUE(top.IsCompleted()) << "the whole chain ran inside the call";
  // (7 + 1) * 10.
  EXPECT_EQ(result, 80);
}

Task<int> Plus(Task<int> source, int n) { co_return co_await source + n; }

// A temporary task is its own awaiter; a task named any other way is awaited where it lives.
// Each form waits on a pending source; its completed task is then awaited through a coroutine
// that is itself awaited as a temporary which has already completed.
TEST_F(TaskTest, ATaskIsAwaitedInPlaceWhateverNamesIt) {
  using Form = Task<int> (*)(TaskCompletionSource<int>&);
  // Each form is a lambda without captures, so it converts to a plain function pointer and has no
  // closure object that must outlive the suspended coroutine.
  struct Case {
    const char* name;
    Form await;
  };
  static const Case cases[] = {
      {"temporary", [](TaskCompletionSource<int>& tcs) -> Task<int> { co_return co_await tcs.GetTask(); }},
      {"variable", [](TaskCompletionSource<int>& tcs) -> Task<int> {
         Task<int> task = tcs.GetTask();
         co_return co_await task;
       }},
      {"element", [](TaskCompletionSource<int>& tcs) -> Task<int> {
         std::vector<Task<int>> tasks;
         tasks.push_back(tcs.GetTask());
         co_return co_await tasks[0];
       }},
      {"optional", [](TaskCompletionSource<int>& tcs) -> Task<int> {
         std::optional<Task<int>> task(tcs.GetTask());
         co_return co_await *task;
       }},
      {"moved", [](TaskCompletionSource<int>& tcs) -> Task<int> {
         Task<int> task = tcs.GetTask();
         co_return co_await std::move(task);
       }},
      {"captured", [](TaskCompletionSource<int>& tcs) -> Task<int> {
         Task<int> task = tcs.GetTask();
         // Here the task is reached through a reference in a closure. Both task and inner live in
         // the outer frame, which stays suspended until the inner coroutine ends, so the reference
         // remains valid.
         auto inner = [&task]() -> Task<int> { co_return co_await task; };
         co_return co_await inner();
       }},
  };
  for (const Case& c : cases) {
    // Both kinds of source are run through every form, since they step their state in different
    // ways.
    for (const bool mainThread : {false, true}) {
      TaskCompletionSource<int> tcs = mainThread ? TaskCompletionSource<int>::ForMainThread() : TaskCompletionSource<int>();
      Task<int> awaiting = c.await(tcs);
      EXPECT_FALSE(awaiting.IsCompleted()) << c.name;
      tcs.SetResult(5);
      ASSERT_TRUE(awaiting.IsCompleted()) << c.name;
      int got = 0;
      // The form returns 5 and Plus adds 1, giving 6. The closure is a named local because the
      // coroutine reaches its captures through it.
      auto take = [&]() -> Task<> { got = co_await Plus(std::move(awaiting), 1); };
      take().Detach();
      EXPECT_EQ(got, 6) << c.name << (mainThread ? ", main-thread source" : "");
    }
  }
}

TEST_F(TaskTest, FailureIsRethrownThroughAChainOfThreeAwaiters) {
  TaskCompletionSource<int> tcs;
  int result = -1;
  Task<> top = Top(tcs.GetTask(), &result);
  tcs.SetException(std::make_exception_ptr(Exception("socket closed")));
  // The entries "c1 resumed" and "c2 resumed" are absent: the exception leaves both inner
  // coroutines at their co_await and is first caught in Top.
  EXPECT_EQ(journal, (std::vector<std::string>{"c1 waits", "c3 caught socket closed"}));
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(top.IsCompleted());
}

TEST_F(TaskTest, DroppedSourceDestroysTheWholeWaitingChainWithoutResuming) {
  int result = -1;
  {
    auto tcs = std::make_unique<TaskCompletionSource<int>>();
    // After Detach no Task object holds the chain; the pending operation is what keeps the three
    // frames alive.
    Top(tcs->GetTask(), &result).Detach();
    EXPECT_EQ(Counted::alive, 3) << "three frames wait, each with one local";
    // Dropping the only source means that no result can come any more, so the waiting frames are
    // destroyed instead of being left behind.
    tcs.reset();
  }
  EXPECT_EQ(Counted::alive, 0) << "the locals of every frame were destroyed";
  EXPECT_EQ(journal, (std::vector<std::string>{"c1 waits"})) << "nothing was resumed";
  EXPECT_EQ(result, -1);
}

TEST_F(TaskTest, AwaitingAnAbandonedTaskNeverResumes) {
  Task<int> orphan;
  {
    TaskCompletionSource<int> tcs;
    // The task outlives its source, which leaves this scope without a result.
    orphan = tcs.GetTask();
  }
  int result = -1;
  Task<> top = Top(std::move(orphan), &result);
  EXPECT_EQ(Counted::alive, 0) << "the awaiting chain was destroyed at once";
  // The outer Task object is still there and can be asked, but it will not complete because its
  // coroutine no longer exists.
  EXPECT_FALSE(top.IsCompleted());
  EXPECT_EQ(journal, (std::vector<std::string>{"c1 waits"}));
}

TEST_F(TaskTest, CopiesOfASourceShareOneOperation) {
  TaskCompletionSource<int> first;
  int result = 0;
  Task<> top = Top(first.GetTask(), &result);
  {
    TaskCompletionSource<int> copy = first;
    first = TaskCompletionSource<int>();  // the original handle now owns a new operation
    EXPECT_EQ(Counted::alive, 3) << "one copy still owns the awaited operation";
    // Completes the operation that Top awaits, although the handle it was copied from now points
    // elsewhere: (1 + 1) * 10 = 20.
    copy.SetResult(1);
  }
  EXPECT_EQ(result, 20);
  EXPECT_TRUE(first.TrySetResult(9)) << "the new operation is still open";
}

TEST_F(TaskTest, SecondCompletionIsRefused) {
  TaskCompletionSource<int> tcs;
  EXPECT_TRUE(tcs.TrySetResult(1));
  EXPECT_FALSE(tcs.TrySetResult(2));
  // The Try form reports a refused completion by returning false; the plain setters throw instead.
  EXPECT_THROW(tcs.SetResult(3), InvalidOperationException);
  EXPECT_THROW(tcs.SetException(std::make_exception_ptr(Exception("late"))), InvalidOperationException);
}

// A main-thread source steps its counts and phase without atomic operations; what it does must not
// change: resume inside SetResult, one completion, shared copies, abandonment, no suspension once
// completed.
TEST_F(TaskTest, MainThreadSourceBehavesLikeAnyOther) {
  {
    auto tcs = TaskCompletionSource<int>::ForMainThread();
    int result = 0;
    Task<> top = Top(tcs.GetTask(), &result);
    TaskCompletionSource<int> copy = tcs;
    journal.push_back("before SetResult");
    copy.SetResult(4);
    journal.push_back("after SetResult");
    EXPECT_EQ(journal, (std::vector<std::string>{"c1 waits", "before SetResult", "c1 resumed 4", "c2 resumed",
                                                 "c3 resumed", "after SetResult"}));
    EXPECT_EQ(result, 50);
    EXPECT_FALSE(tcs.TrySetResult(5)) << "the copy completed the shared operation";
    EXPECT_THROW(tcs.SetResult(6), InvalidOperationException);
  }
  {
    auto tcs = TaskCompletionSource<int>::ForMainThread();
    tcs.SetResult(7);
    int result = 0;
    Task<> top = Top(tcs.GetTask(), &result);
    EXPECT_TRUE(top.IsCompleted()) << "a completed main-thread task is awaited without suspending";
    EXPECT_EQ(result, 80);
  }
  journal.clear();
  int result = -1;
  {
    auto tcs = std::make_unique<TaskCompletionSource<int>>(TaskCompletionSource<int>::ForMainThread());
    // Detached for the same reason as in the ordinary-source test: only the source still leads to
    // the waiting frames.
    Top(tcs->GetTask(), &result).Detach();
    EXPECT_EQ(Counted::alive, 3);
    tcs.reset();
  }
  EXPECT_EQ(Counted::alive, 0) << "dropping the last copy uncompleted destroyed the waiting chain";
  EXPECT_EQ(journal, (std::vector<std::string>{"c1 waits"}));
  EXPECT_EQ(result, -1);
}

// The unnamed Counted parameter is stored in the coroutine frame, so the count covers the
// destruction of parameters as well as locals.
Task<int> Returns(Counted, int value) {
  Counted local;
  co_return value;
}

Task<int> Throws(Counted, const char* what) {
  Counted local;
  throw Exception(what);
  // Not reached, but a co_return in the body is what makes this function a coroutine. Without it
  // the exception would leave the call itself instead of being kept in the Task.
  co_return 0;
}

// A coroutine that ends before anyone awaits it leaves its outcome in the Task and its frame goes
// at once (locals and parameters destroyed); the Task still yields the value or rethrows the
// failure at the await, after moves of the Task too.
TEST_F(TaskTest, ACoroutineEndingUnawaitedFreesItsFrameAndTheTaskKeepsTheOutcome) {
  Task<int> value = Returns(Counted(), 6);
  // The call does not throw: the failure waits in the Task until the co_await below.
  Task<int> failed = Throws(Counted(), "bad input");
  EXPECT_EQ(Counted::alive, 0) << "both frames went away when their coroutines ended";
  EXPECT_TRUE(value.IsCompleted());
  EXPECT_TRUE(failed.IsCompleted());

  Task<int> moved = std::move(value);
  EXPECT_FALSE(value.IsValid()) << "the moved-from task is empty";
  int got = 0;
  std::string caught;
  auto awaiter = [&](Task<int> a, Task<int> b) -> Task<> {
    got = co_await a;
    try {
      co_await b;
    } catch (const Exception& e) {
      caught = e.Message();
    }
  };
  Task<> done = awaiter(std::move(moved), std::move(failed));
  EXPECT_TRUE(done.IsCompleted());
  EXPECT_EQ(got, 6);
  EXPECT_EQ(caught, "bad input");
}

// The result of a coroutine that ends after its Task was moved reaches the Task's new place.
TEST_F(TaskTest, ATaskMovedWhileItsCoroutineWaitsReceivesTheResult) {
  auto tcs = TaskCompletionSource<int>::ForMainThread();
  Task<int> first = AwaitSource(tcs.GetTask());
  std::vector<Task<int>> holder;
  holder.push_back(std::move(first));
  holder.reserve(16);  // moves the task once more
  tcs.SetResult(2);
  ASSERT_TRUE(holder[0].IsCompleted());
  int got = 0;
  auto take = [&]() -> Task<> { got = co_await holder[0]; };
  take().Detach();
  // AwaitSource adds 1 to the 2 that was set.
  EXPECT_EQ(got, 3);
  EXPECT_EQ(Counted::alive, 0);
}

// Notes how deep in the stack it runs (a plain function: coroutine locals live in the frame).
[[gnu::noinline]] void NoteDepth(std::uintptr_t* lowest, std::uintptr_t* highest) {
  // Volatile keeps the variable in memory, so that its address really reflects the current stack
  // position.
  volatile char marker = 0;
  const auto at = reinterpret_cast<std::uintptr_t>(&marker);
  if (at < *lowest) *lowest = at;
  if (at > *highest) *highest = at;
}

Task<int> CountUp(std::uintptr_t* lowest, std::uintptr_t* highest) {
  NoteDepth(lowest, highest);
  co_return 1;
}

// Awaiting completed tasks in a loop neither suspends nor nests: the stack stays flat and every
// frame is freed as it ends.
TEST_F(TaskTest, ManySynchronousCompletionsDoNotGrowTheStack) {
  // Large enough to make nesting obvious: even 16 bytes kept per call would add up to 16 MB of
  // stack.
  constexpr int Count = 1000000;
  std::uintptr_t lowest = UINTPTR_MAX;
  std::uintptr_t highest = 0;
  int64_t total = 0;
  auto body = [&]() -> Task<> {
    for (int i = 0; i < Count; ++i) total += co_await CountUp(&lowest, &highest);
  };
  Task<> loop = body();
  EXPECT_TRUE(loop.IsCompleted());
  EXPECT_EQ(total, Count);
  EXPECT_LT(highest - lowest, 1024u) << "every call ran at the same depth";
}

// A main-thread source refuses a second completion made from code its first completion resumed,
// and a failure set through it is rethrown in the awaiter.
TEST_F(TaskTest, MainThreadSourceCompletedAgainFromResumedCodeRefusesIt) {
  auto tcs = TaskCompletionSource<int>::ForMainThread();
  bool second = true;
  int got = 0;
  auto body = [&]() -> Task<> {
    got = co_await tcs.GetTask();
    // Runs inside the first TrySetResult, before that call has returned, so the operation must
    // already count as completed at this point.
    second = tcs.TrySetResult(9);
  };
  Task<> waiter = body();
  EXPECT_TRUE(tcs.TrySetResult(4));
  EXPECT_EQ(got, 4);
  EXPECT_FALSE(second);

  auto failing = TaskCompletionSource<int>::ForMainThread();
  int result = -1;
  Task<> top = Top(failing.GetTask(), &result);
  EXPECT_TRUE(failing.TrySetException(std::make_exception_ptr(Exception("refused"))));
  EXPECT_FALSE(failing.TrySetResult(1));
  EXPECT_EQ(journal.back(), "c3 caught refused");
  EXPECT_EQ(result, -1);
}

// Sets the flag only when the await itself is refused with an InvalidOperationException. The task
// is taken by reference so that two coroutines can try to await the same one.
Task<> AwaitTwice(Task<int>& shared, bool* secondFailed) {
  try {
    co_await shared;
  } catch (const InvalidOperationException&) {
    *secondFailed = true;
  }
}

TEST_F(TaskTest, ATaskHasOneAwaiterAndAnEmptyTaskCannotBeAwaited) {
  TaskCompletionSource<int> tcs;
  Task<int> shared = tcs.GetTask();
  bool first = false;
  bool second = false;
  Task<> a = AwaitTwice(shared, &first);
  // The first coroutine is already registered as the awaiter, so this one fails at once and leaves
  // the first one waiting undisturbed.
  Task<> b = AwaitTwice(shared, &second);
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
  tcs.SetResult(1);
  EXPECT_TRUE(a.IsCompleted());

  // A default-constructed Task has no operation behind it; awaiting it raises the same exception
  // type as a second await.
  Task<int> empty;
  bool emptyFailed = false;
  Task<> c = AwaitTwice(empty, &emptyFailed);
  EXPECT_TRUE(emptyFailed);
}

// A unique_ptr cannot be copied, so this compiles only if the value is moved at each step: into
// the source, out of the await and out through co_return.
Task<std::unique_ptr<int>> MoveOnly(Task<std::unique_ptr<int>> source) {
  std::unique_ptr<int> value = co_await source;
  *value += 1;
  co_return value;
}

TEST_F(TaskTest, MoveOnlyResultsPassThrough) {
  TaskCompletionSource<std::unique_ptr<int>> tcs;
  Task<std::unique_ptr<int>> task = MoveOnly(tcs.GetTask());
  tcs.SetResult(std::make_unique<int>(41));
  std::unique_ptr<int> out;
  auto take = [&](Task<std::unique_ptr<int>> t) -> Task<> { out = co_await t; };
  take(std::move(task)).Detach();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(*out, 42);
}

// Fails only after the awaited task completes. With a pending source the failure comes during
// SetResult, with a completed one already inside the call.
Task<> FailLater(Task<int> source) {
  Counted local;
  co_await source;
  throw Exception("detached failure");
}

TEST_F(TaskTest, ExceptionEscapingADetachedTaskIsRethrownByTheContextDrain) {
  OneThreadSynchronizationContext context;
  context.Install();
  TaskCompletionSource<int> tcs;
  FailLater(tcs.GetTask()).Detach();
  // The coroutine throws while it is resumed in here, yet SetResult returns normally; the failure
  // is kept for the next drain.
  tcs.SetResult(1);
  EXPECT_EQ(Counted::alive, 0) << "the detached frame freed itself when it ended";
  try {
    context.Update();
    FAIL() << "the drain should rethrow the detached task's failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "detached failure");
  }
  // Would throw again if the failure had stayed queued after being reported once.
  context.Update();  // nothing left
}

TEST_F(TaskTest, DetachedFailureReachesTheCallerOfInitUpdate) {
  FrameLoop init;
  init.contex.Install();
  Task<int> done = []() -> Task<int> { co_return 1; }();
  FailLater(std::move(done)).Detach();  // fails synchronously, nobody awaits
  // The failure happened before this call, and the frame loop's Update passes it on to its own
  // caller.
  EXPECT_THROW(init.Update(), Exception);
}

TEST_F(TaskTest, DroppingAFailedUnawaitedTaskReportsItWhenNoContextIsInstalled) {
  OrvTest::CapturingLogSink log;
  {
    Task<int> done = []() -> Task<int> { co_return 1; }();
    Task<> failed = FailLater(std::move(done));
    // The task leaves scope right after this check without having been awaited, which is the
    // moment its failure has to be logged.
    EXPECT_TRUE(failed.IsCompleted());
  }
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "detached failure"));
}

TEST_F(TaskTest, CompletionOnAnotherThreadResumesAtTheNextDrainOnTheMainThread) {
  OneThreadSynchronizationContext context;
  context.Install();
  TaskCompletionSource<int> tcs;
  std::thread::id resumedOn;
  auto waiter = [&]() -> Task<> {
    co_await tcs.GetTask();
    resumedOn = std::this_thread::get_id();
  };
  Task<> task = waiter();
  // Joining at once guarantees that the completion has happened before the next line checks that
  // nothing was resumed.
  std::thread([&] { tcs.SetResult(5); }).join();
  EXPECT_FALSE(task.IsCompleted()) << "not resumed on the completing thread";
  context.Update();
  EXPECT_TRUE(task.IsCompleted());
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST_F(TaskTest, SourceDroppedOnAnotherThreadDestroysTheWaiterOnTheMainThread) {
  OneThreadSynchronizationContext context;
  context.Install();
  auto tcs = std::make_unique<TaskCompletionSource<int>>();
  int result = -1;
  Top(tcs->GetTask(), &result).Detach();
  // The last handle goes away on this thread, but the frames hold objects of the main thread, so
  // their destruction is left to the next Update there.
  std::thread([&] { tcs.reset(); }).join();
  EXPECT_EQ(Counted::alive, 3) << "destruction waits for the main thread";
  context.Update();
  EXPECT_EQ(Counted::alive, 0);
}

TEST_F(TaskTest, EightProducerThreadsCompleteWhileTheMainThreadDrains) {
  OneThreadSynchronizationContext context;
  context.Install();
  constexpr int Threads = 8;
  constexpr int PerThread = 500;
  // Sized up front and not resized later, so the threads can index it while it stays in place.
  std::vector<TaskCompletionSource<int>> sources(Threads * PerThread);
  // The counters are plain integers because the coroutines that change them are resumed by Update
  // on the main thread, never by the producers.
  int resumed = 0;
  int64_t sum = 0;
  const auto mainThread = std::this_thread::get_id();
  bool allOnMain = true;
  auto waiter = [&](Task<int> source) -> Task<> {
    const int value = co_await source;
    ++resumed;
    sum += value;
    allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
  };
  // The waits are started before any producer thread exists, so each completion finds a coroutine
  // waiting for it.
  for (auto& source : sources) waiter(source.GetTask()).Detach();

  std::atomic<int> started{0};
  std::vector<std::thread> producers;
  for (int t = 0; t < Threads; ++t) {
    producers.emplace_back([&, t] {
      started.fetch_add(1);
      // Each thread owns a separate block of 500 sources: thread 2 with i = 3 completes number
      // 1003, so no source is completed twice.
      for (int i = 0; i < PerThread; ++i) sources[static_cast<size_t>(t * PerThread + i)].SetResult(i);
    });
  }
  // Limits the loop, so a lost completion ends in a failed expectation instead of an endless wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (resumed < Threads * PerThread && std::chrono::steady_clock::now() < deadline) context.Update();
  for (auto& p : producers) p.join();
  // After the joins nothing new can be queued, so this drain picks up whatever the loop left
  // behind.
  context.Update();
  EXPECT_EQ(resumed, Threads * PerThread);
  // Each thread contributes 0 + 1 + ... + 499 = 124750, and eight of them make 998000.
  EXPECT_EQ(sum, int64_t{Threads} * (PerThread * (PerThread - 1) / 2));
  EXPECT_TRUE(allOnMain);
}

}  // namespace
