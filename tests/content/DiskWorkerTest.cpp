/*
 * Checks how DiskWorker moves work to its threads and brings the awaiting coroutine back. Await
 * wraps a task from Run in a coroutine that records in a Seen how it ended, on which thread, and
 * whether its frame was destroyed. The first test resumes awaiters by polling; the second destroys
 * the worker without polling and looks at what became of the frames.
 */
#include "content/DiskWorker.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace OrvModel;

namespace {

struct Seen {
  bool resumed = false;
  bool destroyed = false;
  std::string error;
  std::thread::id thread;
};

// Marks `destroyed` when the awaiting coroutine's frame goes away.
struct FrameWatch {
  // Written through when the frame dies, so the Seen must be declared before, and outlive,
  // whatever can destroy the frame.
  Seen* seen;
  ~FrameWatch() { seen->destroyed = true; }
};

Task<> Await(Task<> task, Seen& seen) {
  // As a local of the coroutine, it is destroyed both on a normal finish and when a suspended
  // frame is thrown away.
  FrameWatch watch{&seen};
  try {
    co_await task;
  } catch (const std::exception& e) {
    seen.error = e.what();
  }
  // Reached after success and after a caught failure alike; `error` tells the two apart.
  seen.resumed = true;
  seen.thread = std::this_thread::get_id();
}

// Polls until the condition holds or two seconds have passed.
template <class Condition>
bool PollUntil(DiskWorker& worker, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!condition() && std::chrono::steady_clock::now() < deadline) {
    worker.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

TEST(DiskWorkerTest, WorkRunsOnAnotherThreadAndItsAwaiterResumesInPollOnTheCallingThread) {
  DiskWorker worker(2);
  std::atomic<std::thread::id> ranOn{};
  Seen ok;
  Seen failed;
  Await(worker.Run([&] { ranOn = std::this_thread::get_id(); }), ok).Detach();
  Await(worker.Run([] { throw Exception("disk full"); }), failed).Detach();
  // Work counts as pending until Poll has delivered it, so this is 2 even if both threads are
  // already done.
  EXPECT_EQ(worker.Pending(), 2u);
  // Nothing resumes before Poll, however long the work has been done.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(ok.resumed);
  ASSERT_TRUE(PollUntil(worker, [&] { return ok.resumed && failed.resumed; }));
  EXPECT_NE(ranOn.load(), std::this_thread::get_id());
  EXPECT_EQ(ok.thread, std::this_thread::get_id());
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(failed.error, "disk full");
  EXPECT_EQ(worker.Pending(), 0u);
}

TEST(DiskWorkerTest, DestroyingTheWorkerFinishesRunningWorkAndAbandonsEveryAwaiter) {
  Seen running;
  Seen queued;
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  {
    // With one thread, the second item has to wait behind the sleeping first one, which gives one
    // running and one queued item when the block ends.
    DiskWorker worker(1);
    Await(worker.Run([&] {
      started = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      finished = true;
    }),
          running)
        .Detach();
    Await(worker.Run([] { ADD_FAILURE() << "queued work must not run after the worker is gone"; }), queued).Detach();
    while (!started) std::this_thread::yield();
  }
  EXPECT_TRUE(finished) << "the destructor waits for running work";
  EXPECT_FALSE(running.resumed);
  EXPECT_FALSE(queued.resumed);
  EXPECT_TRUE(running.destroyed) << "an awaiter that can never resume is destroyed";
  EXPECT_TRUE(queued.destroyed);
}

}  // namespace
