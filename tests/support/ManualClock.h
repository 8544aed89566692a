#pragma once

#include "core/TimeHelper.h"

#include <cstdint>

namespace OrvTest {

// Replaces the runtime's clock while alive: reads return the set time and are counted.
class ManualClock {
 public:
  explicit ManualClock(int64_t nowMs) : nowMs_(nowMs) {
    OrvModel::TimeHelper::SetClockSource([this] {
      ++reads_;
      return nowMs_ * 10'000;
    });
  }
  ~ManualClock() { OrvModel::TimeHelper::SetClockSource(nullptr); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void Set(int64_t nowMs) { nowMs_ = nowMs; }
  void Advance(int64_t ms) { nowMs_ += ms; }
  int64_t Now() const { return nowMs_; }
  // Clock readings made so far.
  int64_t Reads() const { return reads_; }

 private:
  int64_t nowMs_;
  int64_t reads_ = 0;
};

}  // namespace OrvTest
