/*
 * Reads the time from one replaceable tick source and scales it to milliseconds or seconds; while
 * no source is set, readings come from the engine clock.
 */
#include "core/TimeHelper.h"

#include "platform/engine/loop/Clock.h"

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

int64_t TimeHelper::SystemTicks() { return Engine::Clock::NowTicks(); }

void TimeHelper::SetClockSource(ClockSource source) { Source() = std::move(source); }

// One tick is 100 ns, so 19,999 ticks give 1 ms.
int64_t TimeHelper::ClientNow() { return Ticks() / 10'000; }
int64_t TimeHelper::ClientNowSeconds() { return Ticks() / 10'000'000; }
int64_t TimeHelper::Now() { return ClientNow(); }
int64_t TimeHelper::NowTicks() { return Ticks(); }

}  // namespace OrvModel
