/*
 * Checks that TryLock reports whether it got the mutex and lets go on Dispose or destruction.
 */
#include "core/TryLock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace OrvModel;

namespace {

TEST(TryLockTest, TakesAFreeLockOnceAndNeverWaits) {
  std::mutex mutex;
  {
    TryLock first(mutex);
    EXPECT_TRUE(first.HasLock());
    bool otherGotIt = true;
    // Tried from another thread, because a std::mutex must not be tried again by its holder.
    std::thread([&] { otherGotIt = TryLock(mutex).HasLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    first.Dispose();
    EXPECT_FALSE(first.HasLock());
    TryLock again(mutex);
    EXPECT_TRUE(again.HasLock());
  }
  EXPECT_TRUE(mutex.try_lock()) << "released at destruction";
  mutex.unlock();
}

}  // namespace
