/*
 * Checks a queue of callbacks that several threads may fill and one thread drains with Update. The
 * first tests fix the order of the callbacks and what an exception leaves behind. The threaded
 * ones check that the order holds for each producer, and also between producers whose posts follow
 * one another. Only the Install test makes the context the current one; the others call Update
 * without that.
 */
#include "core/Exception.h"
#include "core/OneThreadSynchronizationContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace OrvModel;

namespace {

TEST(OneThreadSynchronizationContextTest, PostedCallbacksRunAtTheDrainInOrder) {
  OneThreadSynchronizationContext context;
  std::vector<int> order;
  int state = 2;
  context.Add([&] { order.push_back(1); });
  // Only the pointer is handed over and state is read when the callback runs, so it has to outlive
  // the drain.
  context.Post([&](void* s) { order.push_back(*static_cast<int*>(s)); }, &state);
  context.Add([&] {
    order.push_back(3);
    context.Add([&] { order.push_back(5); });  // posted during the drain: runs in this drain, last
  });
  context.Add([&] { order.push_back(4); });
  EXPECT_TRUE(order.empty()) << "never run inside Post or Add";
  context.Update();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(OneThreadSynchronizationContextTest, AnExceptionLeavesTheRestForTheNextDrain) {
  OneThreadSynchronizationContext context;
  std::vector<int> order;
  context.Add([&] { order.push_back(1); });
  context.Add([] { throw Exception("callback failed"); });
  context.Add([&] { order.push_back(3); });
  EXPECT_THROW(context.Update(), Exception);
  EXPECT_EQ(order, (std::vector<int>{1}));
  // The callback that threw is already off the queue: this drain goes on with 3 and does not throw
  // again.
  context.Update();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(OneThreadSynchronizationContextTest, InstallMakesTheCallingThreadTheMainThread) {
  {
    // The inner scope destroys the context before the last check, which needs only the static
    // Current().
    OneThreadSynchronizationContext context;
    context.Install();
    EXPECT_EQ(OneThreadSynchronizationContext::Current(), &context);
    EXPECT_TRUE(context.IsMainThread());
    // Starts as true, so the check below fails unless the other thread really got false.
    bool other = true;
    std::thread([&] { other = context.IsMainThread(); }).join();
    EXPECT_FALSE(other);
  }
  EXPECT_EQ(OneThreadSynchronizationContext::Current(), nullptr) << "a destroyed context uninstalls itself";
}

TEST(OneThreadSynchronizationContextTest, EightProducersWhileTheMainThreadDrains) {
  OneThreadSynchronizationContext context;
  constexpr int Threads = 8;
  constexpr int PerThread = 20'000;
  std::vector<std::vector<int>> seen(Threads);
  int total = 0;
  std::vector<std::thread> producers;
  for (int t = 0; t < Threads; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < PerThread; ++i) {
        // t and i are copied, because the callback runs when the loop has long moved on.
        context.Add([&, t, i] {
          // Callbacks run on the thread that calls Update, so seen and total need no lock although
          // eight threads post.
          seen[static_cast<size_t>(t)].push_back(i);
          ++total;
        });
      }
    });
  }
  // The limit keeps a lost callback from hanging the test; the count after the last drain then
  // shows the loss.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (total < Threads * PerThread && std::chrono::steady_clock::now() < deadline) context.Update();
  // All producers must have ended before the final Update, or a callback posted after it would be
  // missing from total.
  for (auto& p : producers) p.join();
  context.Update();
  ASSERT_EQ(total, Threads * PerThread);
  for (int t = 0; t < Threads; ++t) {
    const auto& values = seen[static_cast<size_t>(t)];
    ASSERT_EQ(values.size(), static_cast<size_t>(PerThread));
    for (int i = 0; i < PerThread; ++i) ASSERT_EQ(values[static_cast<size_t>(i)], i) << "FIFO per posting thread";
  }
}

TEST(OneThreadSynchronizationContextTest, PostsOfThreadsThatFollowEachOtherRunInThatOrder) {
  // Producer A posts, then producer B posts once A is done (joined first, then hand-offs between
  // two threads that both stay alive): every A callback runs before every B callback. B posts
  // more, so a queue that favours its fullest producer shows the fault.
  OneThreadSynchronizationContext context;
  constexpr int Rounds = 300;
  std::vector<int> order;
  auto post = [&](int value, int count) {
    // value is copied because it is a parameter of post, which returns before the callback runs;
    // order lives on in the test.
    for (int i = 0; i < count; ++i) context.Add([&order, value] { order.push_back(value); });
  };

  std::thread a([&] { post(0, 2); });
  a.join();
  std::thread b([&] { post(1, 5); });
  b.join();
  context.Update();
  EXPECT_EQ(order, (std::vector<int>{0, 0, 1, 1, 1, 1, 1}));

  // The first pass empties the queue between rounds; the second lets all 2100 callbacks (300
  // rounds of 7) pile up for one drain.
  for (bool drainEachRound : {true, false}) {
    SCOPED_TRACE(drainEachRound ? "drained every round" : "drained once at the end");
    order.clear();
    std::atomic<int> turn{0};  // 3r: A's turn in round r, 3r+1: B's, 3r+2: the main thread's
    auto producer = [&](int party, int count) {
      for (int round = 0; round < Rounds; ++round) {
        while (turn.load(std::memory_order_acquire) != round * 3 + party) std::this_thread::yield();
        // In round r, A posts 2r and B posts 2r + 1, so the turns give a sorted list: round 3 adds
        // 6, 6, 7, 7, 7, 7, 7.
        post(round * 2 + party, count);
        // The release store pairs with the acquire load of the party that waits for this value, so
        // its posts happen after the ones made here.
        turn.store(round * 3 + party + 1, std::memory_order_release);
      }
    };
    std::thread first(producer, 0, 2);
    std::thread second(producer, 1, 5);
    for (int round = 0; round < Rounds; ++round) {
      while (turn.load(std::memory_order_acquire) != round * 3 + 2) std::this_thread::yield();
      if (drainEachRound) context.Update();
      // 3r + 3 is A's turn in round r + 1. The turn is passed on in both passes, or the producers
      // would wait forever.
      turn.store(round * 3 + 3, std::memory_order_release);
    }
    first.join();
    second.join();
    context.Update();
    ASSERT_EQ(order.size(), static_cast<size_t>(Rounds * 7));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "a later post ran before an earlier one";
  }
}

}  // namespace
