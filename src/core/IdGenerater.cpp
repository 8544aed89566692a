#include "core/IdGenerater.h"

#include "core/TimeHelper.h"

namespace OrvModel {

int64_t IdGenerater::AppId = 0;
uint16_t IdGenerater::value = 0;
int64_t IdGenerater::lastSeconds = 0;
int32_t IdGenerater::madeInSecond = 0;

int64_t IdGenerater::GenerateId() {
  ++value;
  const int64_t now = TimeHelper::ClientNowSeconds();
  if (now > lastSeconds) {
    lastSeconds = now;
    madeInSecond = 0;
  } else if (madeInSecond == 65536) {
    // The counter would repeat within this second: borrow the next one.
    ++lastSeconds;
    madeInSecond = 0;
  }
  ++madeInSecond;
  // Unsigned shifts: the terms are added as 64-bit integers, not masked, and a negative AppId
  // must not make the shift undefined.
  const auto app = static_cast<uint64_t>(AppId) << 48;
  const auto seconds = static_cast<uint64_t>(lastSeconds) << 16;
  return static_cast<int64_t>(app + seconds + value);
}

int32_t IdGenerater::GetAppIdFromId(int64_t id) { return static_cast<int32_t>(id >> 48); }

}  // namespace OrvModel
