#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <thread>

namespace OrvBench {

// Runs `io` with the runtime's I/O thread policy (see NetworkThread): after handling work it keeps
// polling for 50 us before it blocks, so a reply that follows at once needs no kernel wake-up.
// Baselines use it so that comparisons measure the layers, not the wait. Returns once `io` stops.
inline void RunPolling(boost::asio::io_context& io) {
  using Clock = std::chrono::steady_clock;
  auto lastWork = Clock::now();
  for (;;) {
    if (io.poll() > 0) {
      lastWork = Clock::now();
      continue;
    }
    if (io.stopped()) return;
    if (Clock::now() - lastWork < std::chrono::microseconds(50)) {
      std::this_thread::yield();
      continue;
    }
    if (io.run_one() == 0) return;
    lastWork = Clock::now();
  }
}

}  // namespace OrvBench
