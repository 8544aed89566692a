#pragma once

#include <cstdint>

namespace OrvModel {

// Pseudo-random numbers from a 64-bit Mersenne Twister seeded from the clock when first used.
// The runtime draws on the main thread; any other thread that draws gets a generator of its own
// (seeded from the clock and its thread id), so concurrent draws never share state.
class RandomHelper {
 public:
  // A number in [lower, upper): `upper` itself is never returned. An empty range
  // (upper <= lower) has no such number and is an ArgumentException naming both bounds.
  static int32_t RandomNumber(int32_t lower, int32_t upper);
  // 8 random bytes read as an unsigned 64-bit integer (little-endian).
  static uint64_t RandUInt64();
  // 8 random bytes read as a signed 64-bit integer (little-endian).
  static int64_t RandInt64();
};

}  // namespace OrvModel
