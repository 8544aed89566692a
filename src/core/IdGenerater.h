#pragma once

#include <cstdint>

namespace OrvModel {

// Makes the 64-bit ids of live instances: (AppId << 48) + (Unix seconds << 16) + a 16-bit
// wrapping counter. Main thread only.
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
};

}  // namespace OrvModel
