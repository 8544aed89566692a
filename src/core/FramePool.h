#pragma once

#include <cstddef>

namespace OrvModel {

// Recycles the small blocks that awaitables allocate all the time (coroutine frames, completion
// states) in per-thread free lists by size class, so that a steady game loop stops going through
// malloc for them. A block may be freed on another thread than it was allocated on; it then joins
// that thread's lists. A thread's lists hold at most MaxCachedBytes in all (16 MiB: 262,144 blocks
// of the smallest class), granted to each list in chunks as it needs them (a grant stays with its
// list); blocks freed past that go back to the heap. Under AddressSanitizer and
// ThreadSanitizer blocks go straight to the heap, so use-after-free stays visible.
class FramePool {
 public:
  static void* Allocate(std::size_t size);
  static void Free(void* block, std::size_t size) noexcept;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr bool Pooling = false;
#else
  // Whether blocks are pooled at all in this build.
  static constexpr bool Pooling = true;
#endif
  // Bytes of free blocks a thread keeps at most, over all size classes.
  static constexpr std::size_t MaxCachedBytes = std::size_t{16} << 20;
  // Bytes of free blocks the calling thread's lists hold now.
  static std::size_t CachedBytes() noexcept;

 private:
  static constexpr std::size_t Granule = 64;
  static constexpr std::size_t Classes = 16;  // blocks up to 1 KiB are pooled

  struct FreeBlock {
    FreeBlock* next;
  };
  // Plain data, constant-initialised, so that the inline paths reach it without a guard and it
  // stays usable while other objects of the thread are being destroyed. `room[c]` is the blocks
  // list c may still take, granted from `spare` (the thread's budget not yet given to a list) in
  // chunks by the slow path: one counter per list, so that the inline paths of different classes
  // do not wait on each other's updates. Every room is zero until the thread's clean-up is
  // registered and again once it has run, so the inline paths check one number.
  struct Lists {
    FreeBlock* head[Classes];
    int room[Classes];
    std::size_t spare;
    bool ready;   // the thread's lists will be emptied when it ends: blocks may be cached
    bool closed;  // the thread is ending: blocks go straight back to the heap
  };
  static inline thread_local Lists lists = {};

  static constexpr std::size_t ClassOf(std::size_t size) { return (size + Granule - 1) / Granule - 1; }
  static constexpr std::size_t BlockSize(std::size_t c) { return (c + 1) * Granule; }
  // Budget a list is granted at a time when its room runs out.
  static constexpr std::size_t GrantBytes = std::size_t{64} << 10;
  // The paths that reach the heap, or register the thread's clean-up first.
  static void* AllocateSlow(std::size_t size);
  static void FreeSlow(void* block, std::size_t size) noexcept;
  // Registers the thread's clean-up with its first pooled block; false once the thread is ending.
  static bool Ready();
  friend struct FramePoolReaper;
};

// The hot paths, inline: taking a block from or giving it back to a list of this thread.
inline void* FramePool::Allocate(std::size_t size) {
  if constexpr (Pooling) {
    const std::size_t c = ClassOf(size);
    if (c < Classes) {
      if (FreeBlock* block = lists.head[c]) {
        lists.head[c] = block->next;
        // The next request reads the next block: start loading it now (never the null page,
        // whose walk costs more than a short list ever saves).
        __builtin_prefetch(block->next != nullptr ? block->next : block);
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
