#pragma once

#include <type_traits>
#include <utility>

namespace OrvModel {

// Small helpers over plain values and references.
class ObjectHelper {
 public:
  // Exchanges the contents of `t1` and `t2` in place (the event system swaps its queue pairs
  // with it); uses the type's own swap when it has one.
  template <class T>
  static void Swap(T& t1, T& t2) noexcept(std::is_nothrow_swappable_v<T>) {
    using std::swap;
    swap(t1, t2);
  }
};

}  // namespace OrvModel
