#pragma once

#include "behavior/ValueType.h"
#include "core/Exception.h"

#include <boost/describe/enum.hpp>

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace OrvModel {

// Keys of the typed environment Env.
enum class EnvKey : int32_t {
  ChannelError = 0,
};
BOOST_DESCRIBE_ENUM(EnvKey, ChannelError)

namespace Detail {
std::string EnvKeyText(const std::string& key);
std::string EnvKeyText(EnvKey key);
[[noreturn]] void ThrowEnvConversion(const std::type_info& stored, const std::type_info& wanted);
}  // namespace Detail

// Values carried into and through a tree run, by key. The map is absent until the first value is
// stored and is dropped again when its last key is removed. Entries enumerate in key order.
// Writes go through Set / Add (operator[] only reads). Main thread only.
template <class Key>
class EnvMap {
 public:
  using Map = std::map<Key, std::any, std::less<>>;

  // The stored value; fails with KeyNotFoundException when the key (or the map) is absent.
  const std::any& operator[](const Key& key) const {
    if (values_) {
      if (auto it = values_->find(key); it != values_->end()) return it->second;
    }
    throw KeyNotFoundException("The given key '" + Detail::EnvKeyText(key) + "' was not present in the dictionary.");
  }
  // Stores the value, creating the map if needed and replacing any previous value.
  void Set(const Key& key, std::any value) {
    if (!values_) values_ = std::make_unique<Map>();
    values_->insert_or_assign(key, std::move(value));
  }
  // The same as Set: an existing key is replaced, not refused.
  void Add(const Key& key, std::any value) { Set(key, std::move(value)); }

  // The value as a T: the empty T when the map, the key or the value is absent; fails with
  // "不能把{stored type}转换为{T}" (the conversion failure inside) when it holds another type.
  template <class T>
  T Get(const Key& key) const {
    if (!values_) return T{};
    auto it = values_->find(key);
    if (it == values_->end() || !it->second.has_value()) return T{};
    if (const T* typed = std::any_cast<T>(&it->second)) return *typed;
    Detail::ThrowEnvConversion(it->second.type(), typeid(T));
  }
  // A pointer to the stored T, for updating it in place; null when absent or of another type.
  template <class T>
  T* Find(const Key& key) {
    if (!values_) return nullptr;
    auto it = values_->find(key);
    return it == values_->end() ? nullptr : std::any_cast<T>(&it->second);
  }

  // False when the map is absent.
  bool ContainKey(const Key& key) const { return values_ && values_->find(key) != values_->end(); }
  // Removes the key; the map is dropped when it becomes empty.
  void Remove(const Key& key) {
    if (!values_) return;
    values_->erase(key);
    if (values_->empty()) values_.reset();
  }

  // Enumeration over (key, value) pairs; nothing when the map is absent.
  typename Map::const_iterator begin() const { return values_ ? values_->cbegin() : Empty().cbegin(); }
  typename Map::const_iterator end() const { return values_ ? values_->cend() : Empty().cend(); }

 protected:
  static const Map& Empty() {
    static const Map empty;
    return empty;
  }
  std::unique_ptr<Map> values_;
};

// The string-keyed environment of a tree run (keys: BTEnvKey).
class BTEnv : public EnvMap<std::string> {
 public:
  // The map, or null while it is absent.
  const Map* Values() const { return values_.get(); }
  // Creates the map if absent (before reading stored values into it).
  void BeginInit() {
    if (!values_) values_ = std::make_unique<Map>();
  }
  // Drops the map if it is empty (after reading).
  void EndInit() {
    if (values_ && values_->empty()) values_.reset();
  }
};

// The same structure keyed by EnvKey.
class Env : public EnvMap<EnvKey> {};

}  // namespace OrvModel
