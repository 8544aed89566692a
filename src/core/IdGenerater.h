#pragma once

#include <cstdint>

namespace OrvModel {

// Makes the 64-bit ids of live instances: (AppId << 48) + (Unix seconds << 16) + a 16-bit
// wrapping counter. Main thread only.
// The seconds term never goes back, and once 65,536 ids have been made within one second it moves
// on to the next second, so ids stay unique under bursts of creation and clock steps backwards.
class IdGenerater {
 public:
  // The application id placed in the top bits; 0 unless set.
  static int64_t AppId;

  // The next id; the counter wraps from 65535 to 0.
  static int64_t GenerateId();
  // The same, with the seconds term taken from a clock reading the caller has just made
  // (TimeHelper::ClientNowSeconds, or TimeHelper::NowTicks() / 10,000,000): one read serves both.
  static int64_t GenerateIdAt(int64_t nowSeconds) {
    ++value;
    if (nowSeconds > lastSeconds) {
      lastSeconds = nowSeconds;
      madeInSecond = 1;
    } else if (++madeInSecond > 65536) {
      // The counter would repeat within this second: borrow the next one.
      ++lastSeconds;
      madeInSecond = 1;
    }
    // Unsigned shifts: the terms are added as 64-bit integers, not masked, and a negative AppId
    // must not make the shift undefined.
    const auto app = static_cast<uint64_t>(AppId) << 48;
    const auto seconds = static_cast<uint64_t>(lastSeconds) << 16;
    return static_cast<int64_t>(app + seconds + value);
  }
  // The application id an id was generated with (arithmetic shift right by 48).
  static int32_t GetAppIdFromId(int64_t id);

 private:
  static inline uint16_t value = 0;
  // The seconds term of the last id, and how many ids were made with it.
  static inline int64_t lastSeconds = 0;
  static inline int32_t madeInSecond = 0;
};

}  // namespace OrvModel
