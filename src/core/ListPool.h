#pragma once

#include <boost/circular_buffer.hpp>

#include <cstddef>
#include <utility>
#include <vector>

namespace OrvModel {

// First-in first-out pool of emptied value lists, shared by MultiMap and UnOrderMultiMap.
// Lists move in and out, so a recycled list keeps its capacity and a map whose keys come and go
// reuses its buffers instead of allocating new ones. The queue is a ring of fixed capacity, so
// moving lists in and out never allocates either. Not thread-safe.
template <typename K>
class ListPool {
 public:
  // A list is dropped instead of pooled when more than this many lists are pooled already,
  // so the pool never holds more than MaxPooled + 1 lists.
  static constexpr std::size_t MaxPooled = 100;

  // The oldest pooled list (pooled lists are always empty); a new list when the pool is empty.
  std::vector<K> Fetch() {
    if (lists_.empty()) {
      return {};
    }
    std::vector<K> list = std::move(lists_.front());
    lists_.pop_front();
    return list;
  }

  // Empties the list and keeps it for a later Fetch, unless the pool is already full.
  void Recycle(std::vector<K>&& list) {
    if (lists_.size() > MaxPooled) {
      return;
    }
    list.clear();
    lists_.push_back(std::move(list));
  }

  // Number of lists waiting for reuse.
  std::size_t Count() const { return lists_.size(); }

 private:
  boost::circular_buffer<std::vector<K>> lists_{MaxPooled + 1};
};

}  // namespace OrvModel
