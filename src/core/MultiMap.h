#pragma once

#include "core/Exception.h"
#include "core/ListPool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

  // Appends k to the list of t, entering t with a pooled (or new) list when it is absent.
  void Add(const T& t, K k) {
    // One walk down the tree: the first key not below t is t's entry or where t goes.
    auto it = dictionary.lower_bound(t);
    if (it != dictionary.end() && !(t < it->first)) {
      it->second.push_back(std::move(k));
      return;
    }
    // Fill the list before entering it, so a failure cannot leave an empty list under t.
    std::vector<K> list = queue.Fetch();
    list.push_back(std::move(k));
    dictionary.emplace_hint(it, t, std::move(list));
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
      queue.Recycle(std::move(list));
      dictionary.erase(it);
    }
    return true;
  }

  // Removes t and recycles its list; true when t was present.
  bool Remove(const T& t) {
    auto it = dictionary.find(t);
    if (it == dictionary.end()) {
      return false;
    }
    queue.Recycle(std::move(it->second));
    dictionary.erase(it);
    return true;
  }

  // Removes the entry at `it` and recycles its list; returns the entry after it.
  typename Dictionary::iterator Remove(typename Dictionary::iterator it) {
    queue.Recycle(std::move(it->second));
    return dictionary.erase(it);
  }

  // Recycles every list and removes every key.
  void Clear() {
    for (auto& entry : dictionary) {
      queue.Recycle(std::move(entry.second));
    }
    dictionary.clear();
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

  // The underlying ordered map, for iteration in key order.
  Dictionary& GetDictionary() { return dictionary; }
  const Dictionary& GetDictionary() const { return dictionary; }

  // Number of emptied lists kept for reuse (at most ListPool::MaxPooled + 1).
  std::size_t PooledListCount() const { return queue.Count(); }

 private:
  void ThrowIfEmpty(const char* operation) const {
    if (dictionary.empty()) {
      throw InvalidOperationException(std::string("MultiMap.") + operation + ": the map is empty");
    }
  }

  Dictionary dictionary;
  ListPool<K> queue;
};

}  // namespace OrvModel
