#include "core/FramePool.h"

#include <new>

namespace OrvModel {

// Empties the lists when the thread ends; blocks freed after that are not cached.
struct FramePoolReaper {
  FramePoolReaper() {
    FramePool::Lists& lists = FramePool::lists;
    lists.ready = true;
    // Blocks taken before now (from an empty list) never raised the room.
    lists.room = FramePool::MaxCachedBytes;
  }
  ~FramePoolReaper() {
    FramePool::Lists& lists = FramePool::lists;
    lists.closed = true;
    lists.ready = false;
    lists.room = 0;
    for (std::size_t c = 0; c < FramePool::Classes; ++c) {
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

std::size_t FramePool::CachedBytes() noexcept { return lists.ready ? MaxCachedBytes - lists.room : 0; }

void* FramePool::AllocateSlow(std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (!Pooling || c >= Classes) return ::operator new(size);
  Ready();
  // Every block of a class has the class's full size, so any of them serves any request of it.
  return ::operator new(BlockSize(c));
}

void FramePool::FreeSlow(void* block, std::size_t size) noexcept {
  const std::size_t c = ClassOf(size);
  if (!Pooling || c >= Classes || !Ready() || lists.room < BlockSize(c)) {
    ::operator delete(block);
    return;
  }
  auto* free = static_cast<FreeBlock*>(block);
  free->next = lists.head[c];
  lists.head[c] = free;
  lists.room -= BlockSize(c);
}

}  // namespace OrvModel
