#include "core/IdGenerater.h"
#include "core/TimeHelper.h"

#include <gtest/gtest.h>

using namespace OrvModel;

namespace {

class IdGeneraterTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSeconds(1'700'000'000); }
  void TearDown() override {
    TimeHelper::SetClockSource(nullptr);
    IdGenerater::AppId = 0;
  }
  void SetSeconds(int64_t seconds) {
    TimeHelper::SetClockSource([seconds] { return seconds * 10'000'000 + 1234; });
  }
};

TEST_F(IdGeneraterTest, IdIsTimeShiftedPlusCounter) {
  const int64_t previous = IdGenerater::GenerateId();
  const int64_t id = IdGenerater::GenerateId();
  const int64_t counter = ((previous & 0xFFFF) + 1) & 0xFFFF;
  EXPECT_EQ(id, 1'700'000'000LL * 65536 + counter);
  EXPECT_EQ(id >> 16, previous >> 16) << "ids of one second differ only in the low 16 bits";
}

TEST_F(IdGeneraterTest, CounterWrapsAfter65536Ids) {
  const int64_t first = IdGenerater::GenerateId();
  int64_t last = 0;
  for (int i = 0; i < 65536; ++i) last = IdGenerater::GenerateId();
  EXPECT_EQ(last, first) << "the 65,537th id repeats the first within the same second";
}

TEST_F(IdGeneraterTest, AppIdRoundTrips) {
  for (int64_t appId : {int64_t{3}, int64_t{0}, int64_t{32767}, int64_t{-2}}) {
    IdGenerater::AppId = appId;
    EXPECT_EQ(IdGenerater::GetAppIdFromId(IdGenerater::GenerateId()), appId) << appId;
  }
}

TEST_F(IdGeneraterTest, ClockReadingsTruncate) {
  EXPECT_EQ(TimeHelper::ClientNowSeconds(), 1'700'000'000);
  EXPECT_EQ(TimeHelper::ClientNow(), 1'700'000'000'000);
  EXPECT_EQ(TimeHelper::Now(), TimeHelper::ClientNow());
  TimeHelper::SetClockSource(nullptr);
  const int64_t ms = TimeHelper::ClientNow();
  EXPECT_GT(ms, 1'700'000'000'000) << "the platform clock is back";
}

}  // namespace
