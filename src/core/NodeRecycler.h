#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace OrvModel {

// Allocator for node-based maps whose keys come and go all the time (due-time tables): the nodes
// the map frees are kept, up to MaxCached, and handed out again, so a steady table stops going
// through malloc for them. Copies share the kept nodes; a copied container starts its own.
// Not thread-safe, like the containers it serves.
template <class U>
class NodeRecycler {
 public:
  using value_type = U;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  // Nodes kept at most (per container).
  static constexpr std::size_t MaxCached = 1024;

  NodeRecycler() : cache_(std::make_shared<Cache>()) {}
  // Declared, so that a move copies: a moved-from container stays usable.
  NodeRecycler(const NodeRecycler& other) noexcept : cache_(other.cache_) {}
  template <class V>
  NodeRecycler(const NodeRecycler<V>& other) noexcept : cache_(other.cache_) {}  // NOLINT(google-explicit-constructor)
  NodeRecycler& operator=(const NodeRecycler& other) noexcept {
    cache_ = other.cache_;
    return *this;
  }

  NodeRecycler select_on_container_copy_construction() const { return NodeRecycler(); }

  U* allocate(std::size_t n) {
    Cache& cache = *cache_;
    if (n == 1 && cache.head != nullptr && cache.blockSize == sizeof(U)) {
      Block* block = cache.head;
      cache.head = block->next;
      --cache.count;
      return reinterpret_cast<U*>(block);
    }
    return static_cast<U*>(::operator new(n * sizeof(U)));
  }

  void deallocate(U* p, std::size_t n) noexcept {
    Cache& cache = *cache_;
    // Only blocks of one size are kept: the map's node type (the first size freed one at a time).
    if (n == 1 && sizeof(U) >= sizeof(Block) && cache.count < MaxCached &&
        (cache.blockSize == 0 || cache.blockSize == sizeof(U))) {
      cache.blockSize = sizeof(U);
      auto* block = reinterpret_cast<Block*>(p);
      block->next = cache.head;
      cache.head = block;
      ++cache.count;
      return;
    }
    ::operator delete(p);
  }

  template <class V>
  bool operator==(const NodeRecycler<V>& other) const noexcept {
    return cache_ == other.cache_;
  }

 private:
  template <class>
  friend class NodeRecycler;

  struct Block {
    Block* next;
  };
  struct Cache {
    Block* head = nullptr;
    std::size_t count = 0;
    std::size_t blockSize = 0;
    Cache() = default;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    ~Cache() {
      while (head != nullptr) ::operator delete(std::exchange(head, head->next));
    }
  };

  std::shared_ptr<Cache> cache_;
};

}  // namespace OrvModel
