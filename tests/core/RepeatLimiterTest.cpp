#include "core/RepeatLimiter.h"

#include <gtest/gtest.h>

using OrvModel::RepeatLimiter;

namespace {

TEST(RepeatLimiterTest, ABurstPerWindowIsWrittenAndTheRestCountedUntilTheWindowEnds) {
  RepeatLimiter limiter(3, 1000);
  int written = 0;
  for (int i = 0; i < 50; ++i) written += limiter.Check("peer", "bad packet", 10 + i).write ? 1 : 0;
  EXPECT_EQ(written, 3);
  // Still inside the window: nothing reported yet.
  EXPECT_FALSE(limiter.Check("peer", "bad packet", 999).write);
  // The window is over: the line is written and the 48 dropped ones are reported.
  const auto verdict = limiter.Check("peer", "bad packet", 1010);
  EXPECT_TRUE(verdict.write);
  EXPECT_EQ(verdict.suppressed, 48u);
  EXPECT_EQ(limiter.Check("peer", "bad packet", 1011).suppressed, 0u);
}

TEST(RepeatLimiterTest, ReasonsDifferingOnlyInNumbersAreRepeatsOtherReasonsAndSourcesAreNot) {
  RepeatLimiter limiter(1, 1000);
  EXPECT_TRUE(limiter.Check("127.0.0.1:5000", "packet too large, size: 60001", 0).write);
  EXPECT_FALSE(limiter.Check("127.0.0.1:5000", "packet too large, size: 60002", 1).write);
  EXPECT_TRUE(limiter.Check("127.0.0.1:5000", "malformed message", 2).write);
  // Another peer has its own count, even when it differs only in its port.
  EXPECT_TRUE(limiter.Check("127.0.0.1:5001", "packet too large, size: 65535", 3).write);
}

// A distinct name for each index.
std::string Letters(int index) {
  std::string name;
  for (int i = 0; i < 4; ++i, index /= 26) name.push_back(static_cast<char>('a' + index % 26));
  return name;
}

TEST(RepeatLimiterTest, ManyDistinctSendersStayWithinTheTableBoundAndAreStillWritten) {
  RepeatLimiter limiter(1, 1000, 64);
  for (int i = 0; i < 10'000; ++i) {
    // All within one window: the table is full of live keys and is cleared rather than grown.
    EXPECT_TRUE(limiter.Check("peer " + Letters(i), "bad packet", i / 100).write) << i;
    ASSERT_LE(limiter.KeyCount(), 64u);
  }
}

}  // namespace
