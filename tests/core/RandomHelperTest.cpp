/*
 * Checks the random helpers by properties of their draws, since the tests set no seed: range,
 * coverage, use of all bits and difference between threads. RandomNumber includes its lower bound,
 * excludes its upper one and refuses an empty range with an ArgumentException.
 */
#include "core/RandomHelper.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <thread>

using namespace OrvModel;

TEST(RandomHelperTest, RandomNumberStaysInTheHalfOpenRangeAndReachesEveryValue) {
  for (int i = 0; i < 200; ++i) EXPECT_EQ(RandomHelper::RandomNumber(5, 6), 5);

  std::set<int32_t> seen;
  for (int i = 0; i < 5000; ++i) {
    const int32_t n = RandomHelper::RandomNumber(-3, 3);
    ASSERT_GE(n, -3);
    ASSERT_LT(n, 3);
    seen.insert(n);
  }
  // Six values are possible, -3 to 2. In 5000 even draws the chance of missing one of them is
  // practically zero.
  EXPECT_EQ(seen.size(), 6u);

  constexpr int32_t min = std::numeric_limits<int32_t>::min();
  constexpr int32_t max = std::numeric_limits<int32_t>::max();
  for (int i = 0; i < 1000; ++i) {
    // The distance from min to max is 2^32 - 1, so a width computed in int32_t would overflow.
    ASSERT_LT(RandomHelper::RandomNumber(min, max), max);
    ASSERT_EQ(RandomHelper::RandomNumber(max - 1, max), max - 1);
  }
}

TEST(RandomHelperTest, AnEmptyRangeIsAnArgumentErrorNamingBothBounds) {
  struct Case {
    int32_t lower;
    int32_t upper;
    const char* message;
  };
  // The smallest int32_t is written as a subtraction because 2147483648 alone does not fit in a
  // 32-bit int.
  for (const auto& c : {Case{5, 5, "RandomNumber(5, 5)"}, Case{6, 5, "RandomNumber(6, 5)"},
                        Case{0, -2147483647 - 1, "RandomNumber(0, -2147483648)"}}) {
    try {
      RandomHelper::RandomNumber(c.lower, c.upper);
      ADD_FAILURE() << c.message << " did not fail";
    } catch (const ArgumentException& e) {
      EXPECT_EQ(e.Message(), std::string(c.message) +
                                 ": the upper bound must be greater than the lower bound");
    }
  }
}

TEST(RandomHelperTest, SixtyFourBitDrawsUseAllSixtyFourBits) {
  // One starts with all bits clear, the other with all set: a bit stuck at 0 would stay missing
  // from orBits, and one stuck at 1 would stay in andBits.
  uint64_t orBits = 0;
  uint64_t andBits = ~uint64_t{0};
  bool negative = false;
  bool positive = false;
  std::set<uint64_t> distinct;
  for (int i = 0; i < 200; ++i) {
    const uint64_t u = RandomHelper::RandUInt64();
    orBits |= u;
    andBits &= u;
    distinct.insert(u);
    const int64_t s = RandomHelper::RandInt64();
    negative = negative || s < 0;
    positive = positive || s > 0;
  }
  EXPECT_EQ(orBits, ~uint64_t{0});  // every bit is set by some draw...
  EXPECT_EQ(andBits, uint64_t{0});  // ...and cleared by another
  EXPECT_EQ(distinct.size(), 200u);
  EXPECT_TRUE(negative);
  EXPECT_TRUE(positive);
}

TEST(RandomHelperTest, ThreadsDrawingAtOnceDoNotRepeatEachOther) {
  auto draw = [](uint64_t (&into)[2]) {
    into[0] = RandomHelper::RandUInt64();
    into[1] = RandomHelper::RandUInt64();
  };
  uint64_t first[2] = {};
  uint64_t second[2] = {};
  std::thread a([&] { draw(first); });
  std::thread b([&] { draw(second); });
  a.join();
  b.join();
  // Two equal pairs would mean that both threads draw the same sequence, as generators with the
  // same seed do.
  EXPECT_FALSE(first[0] == second[0] && first[1] == second[1]);
}
