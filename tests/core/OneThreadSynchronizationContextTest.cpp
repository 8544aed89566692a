#include "core/Exception.h"
#include "core/OneThreadSynchronizationContext.h"

#include <gtest/gtest.h>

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
  context.Update();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(OneThreadSynchronizationContextTest, InstallMakesTheCallingThreadTheMainThread) {
  {
    OneThreadSynchronizationContext context;
    context.Install();
    EXPECT_EQ(OneThreadSynchronizationContext::Current(), &context);
    EXPECT_TRUE(context.IsMainThread());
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
        context.Add([&, t, i] {
          seen[static_cast<size_t>(t)].push_back(i);
          ++total;
        });
      }
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (total < Threads * PerThread && std::chrono::steady_clock::now() < deadline) context.Update();
  for (auto& p : producers) p.join();
  context.Update();
  ASSERT_EQ(total, Threads * PerThread);
  for (int t = 0; t < Threads; ++t) {
    const auto& values = seen[static_cast<size_t>(t)];
    ASSERT_EQ(values.size(), static_cast<size_t>(PerThread));
    for (int i = 0; i < PerThread; ++i) ASSERT_EQ(values[static_cast<size_t>(i)], i) << "FIFO per posting thread";
  }
}

}  // namespace
