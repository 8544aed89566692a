#include "core/TimeHelper.h"

#include <chrono>

namespace OrvModel {

namespace {

TimeHelper::ClockSource& Source() {
  static TimeHelper::ClockSource source;
  return source;
}

int64_t Ticks() {
  const auto& source = Source();
  return source ? source() : TimeHelper::SystemTicks();
}

}  // namespace

int64_t TimeHelper::SystemTicks() {
  using Ticks100ns = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
  return std::chrono::duration_cast<Ticks100ns>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void TimeHelper::SetClockSource(ClockSource source) { Source() = std::move(source); }

int64_t TimeHelper::ClientNow() { return Ticks() / 10'000; }
int64_t TimeHelper::ClientNowSeconds() { return Ticks() / 10'000'000; }
int64_t TimeHelper::Now() { return ClientNow(); }

}  // namespace OrvModel
