#pragma once

#include "core/Exception.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>

namespace OrvModel {

// Map that remembers insertion order and can drop its oldest entry (recently released bundles).
// list holds exactly the keys of dictionary, oldest first.
// Not thread-safe: use it from one thread only.
template <typename T, typename K>
class QueueDictionary {
 public:
  // Appends t with value k; throws ArgumentException, changing nothing, when t is present.
  void Enqueue(const T& t, K k) {
    if (dictionary.contains(t)) {
      throw ArgumentException(WithKey("An item with the same key has already been added.", t));
    }
    list.push_back(t);
    try {
      dictionary.emplace(t, std::move(k));
    } catch (...) {
      list.pop_back();
      throw;
    }
  }

  // Drops the oldest entry; nothing on an empty container. Read FirstKey/FirstValue before.
  void Dequeue() {
    if (list.empty()) {
      return;
    }
    dictionary.erase(list.front());
    list.pop_front();
  }

  // Removes t (searching the order from the oldest entry); true when t was present.
  bool Remove(const T& t) {
    auto pos = std::find(list.begin(), list.end(), t);
    if (pos == list.end()) {
      return false;
    }
    dictionary.erase(t);
    list.erase(pos);  // t may refer to this element: not used after this
    return true;
  }

  // True when t is present.
  bool ContainsKey(const T& t) const { return dictionary.contains(t); }

  // The value of t; throws KeyNotFoundException when t is absent.
  K& operator[](const T& t) { return Lookup(dictionary, t); }
  const K& operator[](const T& t) const { return Lookup(dictionary, t); }

  // Number of entries.
  int32_t Count() const { return static_cast<int32_t>(list.size()); }

  // The oldest key; throws InvalidOperationException on an empty container.
  const T& FirstKey() const {
    ThrowIfEmpty("FirstKey");
    return list.front();
  }

  // The value of the oldest key; throws InvalidOperationException on an empty container.
  K& FirstValue() {
    ThrowIfEmpty("FirstValue");
    return dictionary.find(list.front())->second;
  }
  const K& FirstValue() const {
    ThrowIfEmpty("FirstValue");
    return dictionary.find(list.front())->second;
  }

  // Removes every entry.
  void Clear() {
    list.clear();
    dictionary.clear();
  }

 private:
  // The message, followed by the key when the key can be written to a stream.
  static std::string WithKey(std::string message, const T& t) {
    if constexpr (requires(std::ostream& os, const T& key) { os << key; }) {
      std::ostringstream text;
      text << message << " Key: " << t;
      return text.str();
    } else {
      return message;
    }
  }

  template <typename Map>
  static auto& Lookup(Map& map, const T& t) {
    auto it = map.find(t);
    if (it == map.end()) {
      throw KeyNotFoundException(WithKey("The given key was not present in the QueueDictionary.", t));
    }
    return it->second;
  }

  void ThrowIfEmpty(const char* operation) const {
    if (list.empty()) {
      throw InvalidOperationException(std::string("QueueDictionary.") + operation + ": the container is empty");
    }
  }

  std::deque<T> list;
  std::unordered_map<T, K> dictionary;
};

}  // namespace OrvModel
