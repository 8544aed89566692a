#pragma once

namespace OrvTest {

// Counts live instances; put one in a coroutine to see whether its frame was destroyed.
class Counted {
 public:
  Counted() { ++alive; }
  Counted(const Counted&) { ++alive; }
  ~Counted() { --alive; }
  static inline int alive = 0;
};

}  // namespace OrvTest
