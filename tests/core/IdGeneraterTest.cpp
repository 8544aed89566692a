/*
 * Checks how ids are composed from a seconds value and a 16-bit counter, and how TimeHelper's
 * readings are derived from a replaceable clock. The generator's state is static and outlives each
 * test, so the tests compute the expected counter from an id they have just drawn, and they use
 * later and later seconds.
 */
#include "core/IdGenerater.h"
#include "core/TimeHelper.h"

#include <gtest/gtest.h>

using namespace OrvModel;

namespace {

class IdGeneraterTest : public ::testing::Test {
 protected:
  // Far ahead of the platform clock, since the seconds term never goes back.
  static constexpr int64_t Seconds = 4'000'000'000;
  void SetUp() override { SetSeconds(Seconds); }
  void TearDown() override {
    TimeHelper::SetClockSource(nullptr);
    IdGenerater::AppId = 0;
  }
  void SetSeconds(int64_t seconds) {
    // The clock source counts 10,000,000 units per second. The extra 1234 units are a fraction
    // that every reading has to drop.
    TimeHelper::SetClockSource([seconds] { return seconds * 10'000'000 + 1234; });
  }
};

TEST_F(IdGeneraterTest, IdIsTimeShiftedPlusCounter) {
  SetSeconds(Seconds + 10);
  const int64_t previous = IdGenerater::GenerateId();
  const int64_t id = IdGenerater::GenerateId();
  // The counter follows the previous id's low 16 bits and wraps: after 0xFFFF comes 0.
  const int64_t counter = ((previous & 0xFFFF) + 1) & 0xFFFF;
  EXPECT_EQ(previous >> 16, Seconds + 10);
  EXPECT_EQ(id, (Seconds + 10) * 65536 + counter);
  EXPECT_EQ(id >> 16, previous >> 16) << "ids of one second differ only in the low 16 bits";
}

TEST_F(IdGeneraterTest, AGivenClockReadingMakesTheSameIdAsReadingTheClock) {
  SetSeconds(Seconds + 15);
  const int64_t read = IdGenerater::GenerateId();
  const int64_t given = IdGenerater::GenerateIdAt(Seconds + 15);
  // Holds because the two ids are drawn back to back, so the counter moves by exactly one between
  // them.
  EXPECT_EQ(given, (Seconds + 15) * 65536 + (((read & 0xFFFF) + 1) & 0xFFFF));
}

TEST_F(IdGeneraterTest, CounterWrapsButIdsStayUniqueWithinOneSecond) {
  SetSeconds(Seconds + 20);
  const int64_t first = IdGenerater::GenerateId();
  int64_t last = 0;
  // 65,536 further ids bring the counter back to its start. The clock stands still meanwhile, so
  // the seconds part has to rise by one to keep the ids distinct.
  for (int i = 0; i < 65536; ++i) last = IdGenerater::GenerateId();
  EXPECT_EQ(last & 0xFFFF, first & 0xFFFF) << "the 65,537th id repeats the low 16 bits of the first";
  EXPECT_EQ(last >> 16, (first >> 16) + 1) << "and moves on to the next second instead of repeating the id";
}

TEST_F(IdGeneraterTest, ClockSteppingBackDoesNotRepeatIds) {
  SetSeconds(Seconds + 40);
  const int64_t before = IdGenerater::GenerateId();
  SetSeconds(Seconds + 30);
  const int64_t after = IdGenerater::GenerateId();
  EXPECT_GT(after, before);
}

TEST_F(IdGeneraterTest, AppIdRoundTrips) {
  // Covers zero, the largest signed 16-bit value and a negative value, which must come back with
  // its sign.
  for (int64_t appId : {int64_t{3}, int64_t{0}, int64_t{32767}, int64_t{-2}}) {
    IdGenerater::AppId = appId;
    EXPECT_EQ(IdGenerater::GetAppIdFromId(IdGenerater::GenerateId()), appId) << appId;
  }
}

TEST_F(IdGeneraterTest, ClockReadingsTruncate) {
  EXPECT_EQ(TimeHelper::ClientNowSeconds(), Seconds);
  // 1234 units are about 0.12 ms, so they vanish in the millisecond reading as well.
  EXPECT_EQ(TimeHelper::ClientNow(), Seconds * 1000);
  EXPECT_EQ(TimeHelper::Now(), TimeHelper::ClientNow());
  TimeHelper::SetClockSource(nullptr);
  const int64_t ms = TimeHelper::ClientNow();
  EXPECT_GT(ms, 1'700'000'000'000) << "the platform clock is back";
  EXPECT_LT(ms, Seconds * 1000);
}

}  // namespace
