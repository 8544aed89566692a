#pragma once

#include <cstddef>

namespace OrvModel {

// Recycles the small blocks that awaitables allocate all the time (coroutine frames, completion
// states) in per-thread free lists by size class, so that a steady game loop stops going through
// malloc for them. A block may be freed on another thread than it was allocated on; it then joins
// that thread's lists. Each list keeps at most a fixed number of blocks. Under AddressSanitizer
// blocks go straight to the heap, so use-after-free stays visible.
class FramePool {
 public:
  static void* Allocate(std::size_t size);
  static void Free(void* block, std::size_t size) noexcept;
};

}  // namespace OrvModel
