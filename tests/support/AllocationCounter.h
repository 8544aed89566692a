#pragma once

#include <cstdint>

namespace OrvTest {

// Counts the heap allocations made on the current thread while it is alive (global operator new
// is replaced in the test binaries that use it).
class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // Allocations made on this thread since construction.
  int64_t Count() const;

 private:
  int64_t start_;
  bool previouslyActive_;
};

}  // namespace OrvTest
