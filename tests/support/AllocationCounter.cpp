/*
 * Replaces the global operator new and delete so that a test can count heap allocations. The forms
 * of new go through two helpers, which raise a per-thread total while counting is on and then take
 * memory from the C heap; the deletes hand it back with free. An AllocationCounter switches
 * counting on, remembers the total at its start and reports the difference.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// A running total that is never reset. Being thread-local, it needs no lock and leaves out what
// other threads allocate.
thread_local int64_t allocations = 0;
thread_local bool counting = false;

void* Allocate(std::size_t size) {
  if (counting) ++allocations;
  // malloc(0) may return null, which would look like a failure, while operator new must return a
  // usable pointer for size 0.
  if (size == 0) size = 1;
  if (void* p = std::malloc(size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (counting) ++allocations;
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc expects a multiple of the alignment, so the size is rounded up: 20 bytes at
  // alignment 16 give 35 / 16 * 16 = 32. Size 0 stays 0 and is replaced by one full alignment
  // below.
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
// The non-throwing forms too, so that every form of new pairs with the deletes below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the program, so failure becomes null here.
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
// free accepts memory from both malloc and aligned_alloc, so the deletes can ignore size and
// alignment.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace OrvTest {

AllocationCounter::AllocationCounter() : start_(allocations), previouslyActive_(counting) { counting = true; }

// Restores the earlier state instead of switching off, so an outer counter goes on counting after
// an inner one ends.
AllocationCounter::~AllocationCounter() { counting = previouslyActive_; }

// Reads the calling thread's total, so it has to be called on the thread that built the counter.
int64_t AllocationCounter::Count() const { return allocations - start_; }

}  // namespace OrvTest
