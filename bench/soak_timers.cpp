// Soak: cancels 1,000,000 timer waits, each awaited by a chain of three coroutines, and reports the
// resident memory before and after. Abandoned waits must free everything, so memory stays flat.
// Usage: soak_timers [waits]  (default 1,000,000). Exits 1 if memory grew or a frame survived.
#include "core/CancellationToken.h"
#include "core/CoreTypes.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "core/TimerComponent.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace OrvModel;

namespace {

int64_t liveFrames = 0;

struct FrameProbe {
  FrameProbe() { ++liveFrames; }
  ~FrameProbe() { --liveFrames; }
};

Task<bool> Inner(TimerComponent* timers, CancellationToken token) {
  FrameProbe probe;
  co_return co_await timers->WaitAsync(60'000, token);
}

Task<bool> Middle(TimerComponent* timers, CancellationToken token) {
  FrameProbe probe;
  co_return co_await Inner(timers, token);
}

Task<> Outer(TimerComponent* timers, CancellationToken token) {
  FrameProbe probe;
  co_await Middle(timers, token);
  std::fprintf(stderr, "a cancelled wait resumed\n");
  std::abort();
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Batch(TimerComponent* timers, int64_t waits) {
  CancellationTokenSource source;
  for (int64_t i = 0; i < waits; ++i) Outer(timers, source.Token()).Detach();
  source.Cancel();
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t total = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
  constexpr int64_t BatchSize = 10'000;
  Game::EventSystem()->Add(DLLType::Model, CoreTypes());
  TimerComponent* timers = Game::Scene()->GetComponent<TimerComponent>();

  Batch(timers, BatchSize);  // warm-up: pools and tables reach their working size
  const long before = ResidentKiB();
  int64_t cancelled = BatchSize;
  while (cancelled < total) {
    Batch(timers, BatchSize);
    cancelled += BatchSize;
  }
  const long after = ResidentKiB();
  std::printf("cancelled %lld waits: resident %ld KiB before, %ld KiB after (%+ld KiB); %lld frames alive, %zu timers pending\n",
              static_cast<long long>(cancelled), before, after, after - before, static_cast<long long>(liveFrames),
              timers->timers.size());
  Game::Close();
  // A leak of even 10 bytes per wait would add about 10 MiB; allocator noise stays near 2 MiB.
  constexpr long kAllowedGrowthKiB = 8 * 1024;
  const bool flat = after - before < kAllowedGrowthKiB;
  const bool pass = flat && liveFrames == 0;
  std::printf("%s: resident memory grew %+ld KiB (allowed: under %ld KiB) and %lld coroutine frames are alive "
              "(allowed: 0) after cancelling %lld timer waits\n",
              pass ? "PASS" : "FAIL", after - before, kAllowedGrowthKiB, static_cast<long long>(liveFrames),
              static_cast<long long>(cancelled));
  return pass ? 0 : 1;
}
