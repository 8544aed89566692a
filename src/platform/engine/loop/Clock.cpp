/*
 * Reads time in ticks from either the system clock or a stored manual value, as an atomic flag
 * selects.
 */
#include "platform/engine/loop/Clock.h"

#include <atomic>
#include <chrono>

namespace Engine {

namespace {

std::atomic<bool> manual{false};
std::atomic<int64_t> manualTicks{0};

}  // namespace

int64_t Clock::NowTicks() {
  if (manual.load(std::memory_order_acquire)) return manualTicks.load(std::memory_order_acquire);
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
  return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void Clock::UseManual(int64_t unixMs) {
  // One millisecond is 10,000 ticks. The value is stored before the flag is released, so a thread
  // that sees the flag also sees this value.
  manualTicks.store(unixMs * 10'000, std::memory_order_release);
  manual.store(true, std::memory_order_release);
}

void Clock::Advance(int64_t ms) { manualTicks.fetch_add(ms * 10'000, std::memory_order_acq_rel); }

void Clock::UseSystem() { manual.store(false, std::memory_order_release); }

bool Clock::IsManual() { return manual.load(std::memory_order_acquire); }

}  // namespace Engine
