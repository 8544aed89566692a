#pragma once

#include <cstddef>

namespace OrvModel {

// Recycles the small blocks that awaitables allocate all the time (coroutine frames, completion
// states) in per-thread free lists by size class, so that a steady game loop stops going through
// malloc for them. A block may be freed on another thread than it was allocated on; it then joins
// that thread's lists. Each list keeps at most a fixed number of blocks. Under AddressSanitizer
// and ThreadSanitizer blocks go straight to the heap, so use-after-free stays visible.
class FramePool {
 public:
  static void* Allocate(std::size_t size);
  static void Free(void* block, std::size_t size) noexcept;

 private:
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr bool Pooling = false;
#else
  static constexpr bool Pooling = true;
#endif
  static constexpr std::size_t Granule = 64;
  static constexpr std::size_t Classes = 16;  // blocks up to 1 KiB are pooled
  static constexpr int MaxCached = 4096;      // per class and thread

  struct FreeBlock {
    FreeBlock* next;
  };
  // Plain data, constant-initialised, so that the inline paths reach it without a guard and it
  // stays usable while other objects of the thread are being destroyed. `room` is what a list may
  // still take: zero until the thread's clean-up is registered and again once it has run, so the
  // inline paths check one number.
  struct Lists {
    FreeBlock* head[Classes];
    int room[Classes];
    bool ready;   // the thread's lists will be emptied when it ends: blocks may be cached
    bool closed;  // the thread is ending: blocks go straight back to the heap
  };
  static inline thread_local Lists lists = {};

  static constexpr std::size_t ClassOf(std::size_t size) { return (size + Granule - 1) / Granule - 1; }
  // The paths that reach the heap, or register the thread's clean-up first.
  static void* AllocateSlow(std::size_t size);
  static void FreeSlow(void* block, std::size_t size) noexcept;
  // Registers the thread's clean-up with its first pooled block; false once the thread is ending.
  static bool Ready();
  friend struct FramePoolReaper;
};

// The hot paths, inline: taking a block from or giving it back to a non-empty list of this thread.
inline void* FramePool::Allocate(std::size_t size) {
  if constexpr (Pooling) {
    const std::size_t c = ClassOf(size);
    if (c < Classes) {
      if (FreeBlock* block = lists.head[c]) {
        lists.head[c] = block->next;
        ++lists.room[c];
        return block;
      }
    }
  }
  return AllocateSlow(size);
}

inline void FramePool::Free(void* block, std::size_t size) noexcept {
  if constexpr (Pooling) {
    const std::size_t c = ClassOf(size);
    if (c < Classes && lists.room[c] > 0) {
      auto* free = static_cast<FreeBlock*>(block);
      free->next = lists.head[c];
      lists.head[c] = free;
      --lists.room[c];
      return;
    }
  }
  FreeSlow(block, size);
}

}  // namespace OrvModel
