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
  // The application id an id was generated with (arithmetic shift right by 48).
  static int32_t GetAppIdFromId(int64_t id);

 private:
  static uint16_t value;
  // The seconds term of the last id, and how many ids were made with it.
  static int64_t lastSeconds;
  static int32_t madeInSecond;
};

}  // namespace OrvModel
