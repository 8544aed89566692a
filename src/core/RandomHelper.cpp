/*
 * Draws integers from a Mersenne Twister kept per thread. Each public method goes through
 * Generator(), which seeds the calling thread's engine on its first draw, so no locking is needed.
 */
#include "core/RandomHelper.h"

#include "core/Exception.h"

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace OrvModel {

namespace {

std::mt19937_64& Generator() {
  thread_local std::mt19937_64 generator = [] {
    const auto now = static_cast<uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    const auto thread =
        static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    // seed_seq keeps only the low 32 bits of each value, so both 64-bit inputs go in as two
    // halves.
    std::seed_seq seed{static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32),
                       static_cast<uint32_t>(thread), static_cast<uint32_t>(thread >> 32)};
    return std::mt19937_64(seed);
  }();
  return generator;
}

}  // namespace

int32_t RandomHelper::RandomNumber(int32_t lower, int32_t upper) {
  if (upper <= lower) {
    throw ArgumentException("RandomNumber(" + std::to_string(lower) + ", " +
                            std::to_string(upper) +
                            "): the upper bound must be greater than the lower bound");
  }
  // The distribution includes both ends, hence upper - 1: (0, 3) draws 0, 1 or 2. The check above
  // also keeps upper - 1 from overflowing.
  std::uniform_int_distribution<int32_t> distribution(lower, upper - 1);
  return distribution(Generator());
}

// Every output of the 64-bit generator is 8 uniformly random bytes; reading them little-endian
// gives back the same 64-bit number.
uint64_t RandomHelper::RandUInt64() { return Generator()(); }

int64_t RandomHelper::RandInt64() { return static_cast<int64_t>(Generator()()); }

}  // namespace OrvModel
