#pragma once

#include "core/Exception.h"
#include "core/ListPool.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace OrvModel {

// Ordered map from a key to a list of values (values may repeat), iterated in ascending key
// order; used for due-time tables. A key is present exactly while its list holds a value: the
// operations that empty a list remove its key and hand the list to a pool for reuse.
// Not thread-safe: use it from one thread only.
template <typename T, typename K>
class MultiMap {
 public:
  using Dictionary = std::map<T, std::vector<K>>;
  using Entry = typename Dictionary::value_type;

  MultiMap() = default;
  // Copies take the entries only; the kept nodes and the remembered entry stay with the source.
  MultiMap(const MultiMap& other) : dictionary(other.dictionary) {}
  MultiMap(MultiMap&& other) noexcept
      : dictionary(std::move(other.dictionary)), queue(std::move(other.queue)), spare_(std::move(other.spare_)) {
    other.last_ = other.dictionary.end();
  }
  MultiMap& operator=(const MultiMap& other) {
    if (this != &other) {
      dictionary = other.dictionary;
      last_ = dictionary.end();
    }
    return *this;
  }
  MultiMap& operator=(MultiMap&& other) noexcept {
    if (this != &other) {
      dictionary = std::move(other.dictionary);
      queue = std::move(other.queue);
      spare_ = std::move(other.spare_);
      last_ = dictionary.end();
      other.last_ = other.dictionary.end();
    }
    return *this;
  }

  // Appends k to the list of t, entering t with a pooled (or new) list when it is absent.
  // Keys added in ascending order, again and again, or at the front cost no walk down the tree:
  // the map remembers the entry of the last Add and looks next to it (and at the first entry)
  // before walking.
  void Add(const T& t, K k) {
    auto it = FindNear(t);
    if (it != dictionary.end() && !(t < it->first)) {
      it->second.push_back(std::move(k));
      last_ = it;
      return;
    }
    last_ = Enter(it, t, std::move(k));
  }

  // Removes the first occurrence of k from the list of t, and t itself when its list empties.
  // False when t is absent or k is not in its list.
  bool Remove(const T& t, const K& k) {
    auto it = dictionary.find(t);
    if (it == dictionary.end()) {
      return false;
    }
    std::vector<K>& list = it->second;
    auto pos = std::find(list.begin(), list.end(), k);
    if (pos == list.end()) {
      return false;
    }
    list.erase(pos);
    if (list.empty()) {
      Remove(it);
    }
    return true;
  }

  // Removes t and recycles its list; true when t was present.
  bool Remove(const T& t) {
    auto it = dictionary.find(t);
    if (it == dictionary.end()) {
      return false;
    }
    Remove(it);
    return true;
  }

  // Removes the entry at `it` and recycles its list; returns the entry after it.
  typename Dictionary::iterator Remove(typename Dictionary::iterator it) {
    if (it == last_) last_ = dictionary.end();
    auto next = std::next(it);
    Recycle(dictionary.extract(it));
    return next;
  }

  // Recycles every list and removes every key.
  void Clear() {
    while (!dictionary.empty()) {
      Recycle(dictionary.extract(dictionary.begin()));
    }
    last_ = dictionary.end();
  }

  // The live list of t (not a copy), or null when t is absent. The pointer is valid until t is
  // removed (Remove, Clear, or Remove(t, k) of its last value); do not keep it across those.
  std::vector<K>* operator[](const T& t) {
    auto it = dictionary.find(t);
    return it == dictionary.end() ? nullptr : &it->second;
  }
  const std::vector<K>* operator[](const T& t) const {
    auto it = dictionary.find(t);
    return it == dictionary.end() ? nullptr : &it->second;
  }

  // A copy of the values of t; empty when t is absent.
  std::vector<K> GetAll(const T& t) const {
    auto it = dictionary.find(t);
    return it == dictionary.end() ? std::vector<K>{} : it->second;
  }

  // The first value of t, or a default K when t is absent.
  K GetOne(const T& t) const {
    auto it = dictionary.find(t);
    // A caller may have emptied the live list through operator[].
    return it == dictionary.end() || it->second.empty() ? K{} : it->second.front();
  }

  // True when t is present and k is in its list.
  bool Contains(const T& t, const K& k) const {
    auto it = dictionary.find(t);
    return it != dictionary.end() && std::find(it->second.begin(), it->second.end(), k) != it->second.end();
  }

  // True when t has a list.
  bool ContainsKey(const T& t) const { return dictionary.find(t) != dictionary.end(); }

  // The entry with the smallest key; throws InvalidOperationException on an empty map.
  Entry& First() {
    ThrowIfEmpty("First");
    return *dictionary.begin();
  }
  const Entry& First() const {
    ThrowIfEmpty("First");
    return *dictionary.begin();
  }

  // The smallest key; throws InvalidOperationException on an empty map.
  T FirstKey() const {
    ThrowIfEmpty("FirstKey");
    return dictionary.begin()->first;
  }

  // Number of keys.
  int32_t Count() const { return static_cast<int32_t>(dictionary.size()); }

  // Number of values over all keys.
  int32_t TotalCount() const {
    std::size_t total = 0;
    for (const auto& entry : dictionary) {
      total += entry.second.size();
    }
    return static_cast<int32_t>(total);
  }

  // The underlying ordered map, for iteration in key order. Whoever changes it through this
  // reference may erase entries, so the remembered entry of the last Add is forgotten.
  Dictionary& GetDictionary() {
    last_ = dictionary.end();
    return dictionary;
  }
  const Dictionary& GetDictionary() const { return dictionary; }

  // Number of emptied lists kept for reuse (at most ListPool::MaxPooled + 1).
  std::size_t PooledListCount() const { return queue.Count(); }

 private:
  using Node = typename Dictionary::node_type;

  // First-in first-out ring of emptied lists, each kept in the map node that held it, so that a
  // key entered again reuses the node and the list's buffer without an allocation or a move.
  class NodePool {
   public:
    static constexpr std::size_t Capacity = ListPool<K>::MaxPooled + 1;
    NodePool() = default;
    // A moved-from pool is empty.
    NodePool(NodePool&& other) noexcept
        : nodes_(std::move(other.nodes_)), head_(std::exchange(other.head_, 0)), count_(std::exchange(other.count_, 0)) {}
    NodePool& operator=(NodePool&& other) noexcept {
      nodes_ = std::move(other.nodes_);
      head_ = std::exchange(other.head_, 0);
      count_ = std::exchange(other.count_, 0);
      return *this;
    }
    std::size_t Count() const { return count_; }
    bool Full() const { return count_ == Capacity; }
    void Push(Node&& node) {
      std::size_t tail = head_ + count_;
      if (tail >= Capacity) tail -= Capacity;
      nodes_[tail] = std::move(node);
      ++count_;
    }
    Node Pop() {
      Node node = std::move(nodes_[head_]);
      if (++head_ == Capacity) head_ = 0;
      --count_;
      return node;
    }

   private:
    std::array<Node, Capacity> nodes_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
  };

  void ThrowIfEmpty(const char* operation) const {
    if (dictionary.empty()) {
      throw InvalidOperationException(std::string("MultiMap.") + operation + ": the map is empty");
    }
  }

  // The first entry whose key is not below t (t's entry, or where t goes), found without a walk
  // down the tree when t is the key of the last Add, beyond the last key, just after the entry of
  // the last Add, or at the front; by a walk otherwise.
  typename Dictionary::iterator FindNear(const T& t) {
    const auto end = dictionary.end();
    if (last_ != end && !(last_->first < t) && !(t < last_->first)) return last_;  // the same key
    if (dictionary.empty()) return end;
    // The map keeps its last entry at hand: appending needs no walk.
    const auto back = std::prev(end);
    if (back->first < t) return end;
    if (!(t < back->first)) return back;
    if (last_ != end && last_->first < t) {
      auto next = std::next(last_);  // not past the end: t is below the last key
      if (!(next->first < t)) return next;
    }
    auto first = dictionary.begin();
    if (!(first->first < t)) return first;  // at the front
    return dictionary.lower_bound(t);
  }

  // Enters the absent key t, before `hint`, with a list holding k: a kept node with its list
  // when there is one, else a new node with room for a few values (one allocation instead of
  // three regrowths). The list is filled before it is entered, so a failure cannot leave an
  // empty list under t.
  typename Dictionary::iterator Enter(typename Dictionary::iterator hint, const T& t, K&& k) {
    Node node = FetchNode();
    if (node.empty()) {
      std::vector<K> list;
      list.reserve(FirstCapacity);
      list.push_back(std::move(k));
      return dictionary.emplace_hint(hint, t, std::move(list));
    }
    node.key() = t;
    node.mapped().push_back(std::move(k));
    return dictionary.insert(hint, std::move(node));
  }

  // Keeps the node of a removed key with its emptied list: in the pool while it has room, else
  // in the spare store (lists of at most MaxSpareCapacity values, MaxSpare of them); a node
  // turned away from both is freed.
  void Recycle(Node&& node) {
    node.mapped().clear();
    if (!queue.Full()) {
      queue.Push(std::move(node));
      return;
    }
    const std::size_t capacity = node.mapped().capacity();
    if (capacity == 0 || capacity > MaxSpareCapacity || spare_.size() >= MaxSpare) return;
    spare_.push_back(std::move(node));
  }

  // A node for a new key: the pool's oldest first, then the most recent spare; empty when there
  // is neither.
  Node FetchNode() {
    if (queue.Count() != 0) return queue.Pop();
    if (spare_.empty()) return Node();
    Node node = std::move(spare_.back());
    spare_.pop_back();
    return node;
  }

  static constexpr std::size_t FirstCapacity = 4;
  // Spare nodes kept at most, and the largest list (in values) whose node is kept.
  static constexpr std::size_t MaxSpare = 1024;
  static constexpr std::size_t MaxSpareCapacity = 2048;

  Dictionary dictionary;
  NodePool queue;
  // Nodes of emptied lists that the full pool turned away, most recent last. A due-time table
  // makes and empties a list per due time, thousands per second under load: without them each new
  // key past the pool's lists would allocate its node and its list and regrow it up to its size,
  // and the large regrowths make the allocator merge its free small blocks, which the timers'
  // states then pay for.
  std::vector<Node> spare_;
  // The entry of the last Add (end() when unknown); only Add sets it, every erase checks it.
  typename Dictionary::iterator last_ = dictionary.end();
};

}  // namespace OrvModel
