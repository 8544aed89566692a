#pragma once

#include "core/Exception.h"

#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace OrvModel {

// Tells whether a value is an empty handle, which DoubleMap refuses as a key or a value:
// a null pointer (raw, shared or intrusive) or an empty function. Plain values (numbers,
// strings, type ids) are never empty; "" is a valid string key. Specialise for other handles.
template <typename T>
struct EmptyValueTraits {
  static bool IsEmpty(const T&) noexcept { return false; }
};
template <typename T>
struct EmptyValueTraits<T*> {
  static bool IsEmpty(const T* p) noexcept { return p == nullptr; }
};
template <typename T>
struct EmptyValueTraits<std::shared_ptr<T>> {
  static bool IsEmpty(const std::shared_ptr<T>& p) noexcept { return p == nullptr; }
};
template <typename T>
struct EmptyValueTraits<boost::intrusive_ptr<T>> {
  static bool IsEmpty(const boost::intrusive_ptr<T>& p) noexcept { return p == nullptr; }
};
template <typename R, typename... A>
struct EmptyValueTraits<std::function<R(A...)>> {
  static bool IsEmpty(const std::function<R(A...)>& f) noexcept { return !f; }
};

// True when v is an empty handle (see EmptyValueTraits).
template <typename T>
bool IsEmptyValue(const T& v) noexcept {
  return EmptyValueTraits<T>::IsEmpty(v);
}

// One-to-one map readable in both directions (opcode to message type and back). Rejected pairs
// (an empty key or value, a key or a value already present) are ignored silently; lookups of
// absent or empty arguments give the default value. Iteration order is unspecified.
// Not thread-safe: use it from one thread only.
template <typename K, typename V>
class DoubleMap {
 public:
  // An empty map.
  DoubleMap() = default;
  // An empty map with room for capacity pairs in both directions.
  explicit DoubleMap(std::size_t capacity) {
    kv.reserve(capacity);
    vk.reserve(capacity);
  }

  // Enters key <-> value, unless either is empty or either is already present.
  void Add(const K& key, const V& value) {
    if (IsEmptyValue(key) || IsEmptyValue(value) || kv.contains(key) || vk.contains(value)) {
      return;
    }
    auto entered = kv.emplace(key, value).first;
    try {
      vk.emplace(value, key);
    } catch (...) {
      kv.erase(entered);
      throw;
    }
    ++version_;
  }

  // The partner of key, or a default V when key is absent or empty.
  V GetValueByKey(const K& key) const {
    if (IsEmptyValue(key)) {
      return V{};
    }
    auto it = kv.find(key);
    return it == kv.end() ? V{} : it->second;
  }

  // The partner of value, or a default K when value is absent or empty.
  K GetKeyByValue(const V& value) const {
    if (IsEmptyValue(value)) {
      return K{};
    }
    auto it = vk.find(value);
    return it == vk.end() ? K{} : it->second;
  }

  // Removes the pair of key from both maps; nothing when key is absent or empty.
  void RemoveByKey(const K& key) {
    if (IsEmptyValue(key)) {
      return;
    }
    auto it = kv.find(key);
    if (it == kv.end()) {
      return;
    }
    vk.erase(it->second);
    kv.erase(it);  // key may refer into the erased entry: not used after this
    ++version_;
  }

  // Removes the pair of value from both maps; nothing when value is absent or empty.
  void RemoveByValue(const V& value) {
    if (IsEmptyValue(value)) {
      return;
    }
    auto it = vk.find(value);
    if (it == vk.end()) {
      return;
    }
    kv.erase(it->second);
    vk.erase(it);  // value may refer into the erased entry: not used after this
    ++version_;
  }

  // True when key is present (false for an empty key).
  bool ContainsKey(const K& key) const { return !IsEmptyValue(key) && kv.contains(key); }

  // True when value is present (false for an empty value).
  bool ContainsValue(const V& value) const { return !IsEmptyValue(value) && vk.contains(value); }

  // True when key and value are each present; they need not be partners of each other.
  bool Contains(const K& key, const V& value) const { return ContainsKey(key) && ContainsValue(value); }

  // A new list of all keys.
  std::vector<K> Keys() const {
    std::vector<K> keys;
    keys.reserve(kv.size());
    for (const auto& entry : kv) {
      keys.push_back(entry.first);
    }
    return keys;
  }

  // A new list of all values.
  std::vector<V> Values() const {
    std::vector<V> values;
    values.reserve(vk.size());
    for (const auto& entry : vk) {
      values.push_back(entry.first);
    }
    return values;
  }

  // Calls action(key, value) for every pair, in the key map's order; an empty action does
  // nothing. Changing the map from inside action throws InvalidOperationException, since the
  // walk cannot go on safely after that.
  void ForEach(const std::function<void(const K&, const V&)>& action) const {
    if (!action) {
      return;
    }
    const uint64_t version = version_;
    for (auto it = kv.begin(); it != kv.end(); ++it) {
      action(it->first, it->second);
      if (version_ != version) {
        throw InvalidOperationException("DoubleMap.ForEach: the map was changed during the walk");
      }
    }
  }

  // Removes every pair.
  void Clear() {
    kv.clear();
    vk.clear();
    ++version_;
  }

 private:
  std::unordered_map<K, V> kv;
  std::unordered_map<V, K> vk;
  // Counts changes, so that ForEach notices a change made by its action.
  uint64_t version_ = 0;
};

}  // namespace OrvModel
