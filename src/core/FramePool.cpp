#include "core/FramePool.h"

#include <new>

namespace OrvModel {

// Empties the lists when the thread ends; blocks freed after that are not cached.
struct FramePoolReaper {
  FramePoolReaper() {
    FramePool::Lists& lists = FramePool::lists;
    lists.ready = true;
    // Blocks taken before now (from an empty list) never raised the room.
    for (int& room : lists.room) room = FramePool::MaxCached;
  }
  ~FramePoolReaper() {
    FramePool::Lists& lists = FramePool::lists;
    lists.closed = true;
    lists.ready = false;
    for (std::size_t c = 0; c < FramePool::Classes; ++c) {
      while (FramePool::FreeBlock* block = lists.head[c]) {
        lists.head[c] = block->next;
        ::operator delete(block);
      }
      lists.room[c] = 0;
    }
  }
};

bool FramePool::Ready() {
  if (!lists.closed) {
    thread_local FramePoolReaper reaper;
  }
  return lists.ready;
}

void* FramePool::AllocateSlow(std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (!Pooling || c >= Classes) return ::operator new(size);
  Ready();
  // Every block of a class has the class's full size, so any of them serves any request of it.
  return ::operator new((c + 1) * Granule);
}

void FramePool::FreeSlow(void* block, std::size_t size) noexcept {
  const std::size_t c = ClassOf(size);
  if (!Pooling || c >= Classes || !Ready() || lists.room[c] <= 0) {
    ::operator delete(block);
    return;
  }
  auto* free = static_cast<FreeBlock*>(block);
  free->next = lists.head[c];
  lists.head[c] = free;
  --lists.room[c];
}

}  // namespace OrvModel
