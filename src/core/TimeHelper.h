#pragma once

#include <cstdint>
#include <functional>

namespace OrvModel {

// The clock: time since 1970-01-01 00:00:00 UTC, read from the engine's clock (Engine::Clock: the
// system clock, or a manual one) in units of 100 nanoseconds. A test can also replace the source.
class TimeHelper {
 public:
  // Returns 100-nanosecond ticks since the Unix epoch.
  using ClockSource = std::function<int64_t()>;

  // Milliseconds since the epoch (ticks / 10,000, truncated toward zero).
  static int64_t ClientNow();
  // Seconds since the epoch (ticks / 10,000,000, truncated toward zero).
  static int64_t ClientNowSeconds();
  // The same as ClientNow(); timers read this.
  static int64_t Now();
  // The current reading in ticks, from which both of the above are derived.
  static int64_t NowTicks();

  // The engine clock's current reading in ticks.
  static int64_t SystemTicks();
  // Replaces the clock source (main thread); an empty function restores the engine clock.
  static void SetClockSource(ClockSource source);
};

}  // namespace OrvModel
