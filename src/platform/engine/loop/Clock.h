#pragma once

#include <cstdint>

namespace Engine {

// The wall clock the engine and the runtime read: the system clock, or a manual clock that tests
// set and advance. Readings are 100-nanosecond ticks since the Unix epoch. Main thread only for
// the manual clock's setters; reading is safe from any thread.
class Clock {
 public:
  // Current reading in ticks.
  static int64_t NowTicks();
  // Milliseconds since the epoch.
  static int64_t NowMs() { return NowTicks() / 10'000; }
  // Switches to a manual clock reading the given time.
  static void UseManual(int64_t unixMs);
  // Advances the manual clock.
  static void Advance(int64_t ms);
  // Back to the system clock.
  static void UseSystem();
  static bool IsManual();
};

}  // namespace Engine
