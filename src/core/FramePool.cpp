#include "core/FramePool.h"

#include <new>

namespace OrvModel {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Pooling = false;
#else
constexpr bool Pooling = true;
#endif

constexpr std::size_t Granule = 64;
constexpr std::size_t Classes = 16;  // blocks up to 1 KiB are pooled
constexpr int MaxCached = 4096;      // per class and thread

struct FreeBlock {
  FreeBlock* next;
};

// Plain data, so that it stays usable while other objects of the thread are being destroyed.
struct Lists {
  FreeBlock* head[Classes];
  int count[Classes];
  bool closed;  // the thread is ending: blocks go straight back to the heap
};

thread_local Lists lists = {};

// Empties the lists when the thread ends; blocks freed after that are not cached.
struct Reaper {
  ~Reaper() {
    lists.closed = true;
    for (std::size_t c = 0; c < Classes; ++c) {
      while (FreeBlock* block = lists.head[c]) {
        lists.head[c] = block->next;
        ::operator delete(block);
      }
      lists.count[c] = 0;
    }
  }
};

std::size_t ClassOf(std::size_t size) { return (size + Granule - 1) / Granule - 1; }

}  // namespace

void* FramePool::Allocate(std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (!Pooling || c >= Classes) return ::operator new(size);
  thread_local Reaper reaper;  // registered with the first pooled allocation of the thread
  if (FreeBlock* block = lists.head[c]) {
    lists.head[c] = block->next;
    --lists.count[c];
    return block;
  }
  return ::operator new((c + 1) * Granule);
}

void FramePool::Free(void* block, std::size_t size) noexcept {
  const std::size_t c = ClassOf(size);
  if (!Pooling || c >= Classes || lists.closed || lists.count[c] >= MaxCached) {
    ::operator delete(block);
    return;
  }
  auto* free = static_cast<FreeBlock*>(block);
  free->next = lists.head[c];
  lists.head[c] = free;
  ++lists.count[c];
}

}  // namespace OrvModel
