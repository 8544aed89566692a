/*
 * Checks the size classes, the per-thread byte budget and the cross-thread behaviour of FramePool.
 * Requests are rounded up to a class, and freed blocks are kept in lists of the freeing thread
 * until its budget is spent. The tests watch CachedBytes, which counts whole class sizes and not
 * the requested sizes.
 */
#include "core/FramePool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

using namespace OrvModel;

namespace {

class FramePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FramePool::Pooling) GTEST_SKIP() << "blocks go straight to the heap in sanitizer builds";
  }
};

TEST_F(FramePoolTest, AFreedBlockServesTheNextRequestOfItsSizeClass) {
  void* first = FramePool::Allocate(40);
  // Taken as a baseline, not assumed to be zero, since the thread's lists carry over from earlier
  // tests.
  const std::size_t cached = FramePool::CachedBytes();
  FramePool::Free(first, 40);
  EXPECT_EQ(FramePool::CachedBytes(), cached + 64) << "a block of the 64-byte class";
  void* again = FramePool::Allocate(64);
  EXPECT_EQ(again, first) << "any request of the class takes it";
  EXPECT_EQ(FramePool::CachedBytes(), cached);
  FramePool::Free(again, 64);
}

TEST_F(FramePoolTest, AThreadKeepsAtMostMaxCachedBytes) {
  // More blocks than the budget holds: the ones freed past it go back to the heap.
  const std::size_t count = FramePool::MaxCachedBytes / 64 + 1000;
  // A request of 48 counts as 64, so MaxCachedBytes / 64 blocks fill an empty budget and at least
  // 1000 are turned away.
  std::vector<void*> blocks(count);
  for (void*& block : blocks) block = FramePool::Allocate(48);
  for (void* block : blocks) FramePool::Free(block, 48);
  EXPECT_EQ(FramePool::CachedBytes(), FramePool::MaxCachedBytes);
  // Blocks of the largest class are refused too while the budget is spent.
  void* large = FramePool::Allocate(1000);
  FramePool::Free(large, 1000);
  EXPECT_EQ(FramePool::CachedBytes(), FramePool::MaxCachedBytes);
  // Taking blocks out makes room again.
  for (void*& block : blocks) block = FramePool::Allocate(48);
  const std::size_t drained = FramePool::CachedBytes();
  EXPECT_LT(drained, FramePool::MaxCachedBytes);
  FramePool::Free(blocks.back(), 48);
  EXPECT_EQ(FramePool::CachedBytes(), drained + 64);
  // The last block was freed just above; leaving it in the vector would free it twice in the loop.
  blocks.pop_back();
  for (void* block : blocks) FramePool::Free(block, 48);
}

TEST_F(FramePoolTest, ABlockFreedOnAnotherThreadJoinsThatThreadsLists) {
  void* block = FramePool::Allocate(200);
  const std::size_t mainBefore = FramePool::CachedBytes();
  std::size_t workerBefore = 0;
  std::size_t workerAfter = 0;
  void* reused = nullptr;
  std::thread worker([&] {
    workerBefore = FramePool::CachedBytes();
    FramePool::Free(block, 200);
    workerAfter = FramePool::CachedBytes();
    // 200 and 256 fall in the same class, so the worker gets back the block it has just freed.
    reused = FramePool::Allocate(256);
    FramePool::Free(reused, 256);
  });
  worker.join();
  EXPECT_EQ(workerBefore, 0u);
  EXPECT_EQ(workerAfter, 256u) << "the 256-byte class of the freeing thread";
  EXPECT_EQ(reused, block);
  EXPECT_EQ(FramePool::CachedBytes(), mainBefore) << "the allocating thread's lists are untouched";
}

}  // namespace
