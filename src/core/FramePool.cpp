#include "core/FramePool.h"

#include <algorithm>
#include <new>

namespace OrvModel {

// Empties the lists when the thread ends; blocks freed after that are not cached.
struct FramePoolReaper {
  FramePoolReaper() {
    FramePool::Lists& lists = FramePool::lists;
    lists.ready = true;
    // Blocks taken before now (from an empty list) never raised a room: every list starts with
    // none and is granted budget as it needs it.
    lists.spare = FramePool::MaxCachedBytes;
  }
  ~FramePoolReaper() {
    FramePool::Lists& lists = FramePool::lists;
    lists.closed = true;
    lists.ready = false;
    lists.spare = 0;
    for (std::size_t c = 0; c < FramePool::Classes; ++c) {
      lists.room[c] = 0;
      while (FramePool::FreeBlock* block = lists.head[c]) {
        lists.head[c] = block->next;
        ::operator delete(block);
      }
    }
  }
};

bool FramePool::Ready() {
  if (!lists.closed) {
    thread_local FramePoolReaper reaper;
  }
  return lists.ready;
}

std::size_t FramePool::CachedBytes() noexcept {
  if (!lists.ready) return 0;
  // What the lists were granted, less what they may still take.
  std::size_t cached = MaxCachedBytes - lists.spare;
  for (std::size_t c = 0; c < Classes; ++c) cached -= static_cast<std::size_t>(lists.room[c]) * BlockSize(c);
  return cached;
}

void* FramePool::AllocateSlow(std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (!Pooling || c >= Classes) return ::operator new(size);
  Ready();
  // Every block of a class has the class's full size, so any of them serves any request of it.
  return ::operator new(BlockSize(c));
}

void FramePool::FreeSlow(void* block, std::size_t size) noexcept {
  const std::size_t c = ClassOf(size);
  if (!Pooling || c >= Classes || !Ready()) {
    ::operator delete(block);
    return;
  }
  if (lists.room[c] <= 0) {
    // The list used up its grant: take another chunk of the thread's budget, if any is left.
    const std::size_t granted = std::min(GrantBytes, lists.spare) / BlockSize(c);
    if (granted == 0) {
      ::operator delete(block);
      return;
    }
    lists.spare -= granted * BlockSize(c);
    lists.room[c] = static_cast<int>(granted);
  }
  auto* free = static_cast<FreeBlock*>(block);
  free->next = lists.head[c];
  lists.head[c] = free;
  --lists.room[c];
}

}  // namespace OrvModel
