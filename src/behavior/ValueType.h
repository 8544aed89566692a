#pragma once

#include "platform/engine/scene/EngineObject.h"

#include <boost/describe/enum.hpp>
#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace OrvModel {

// Stands for "any enumeration" in the argument-type tables (the row every enumeration maps to).
struct EnumValue {};
// Stands for the convertible-value interface in the type predicates (nothing converts through it
// at run time).
struct ConvertibleValue {};

// What a node field or an argument value is: the identity of its C++ type plus what tools and the
// field setter need to know without the type itself (enumeration members, engine-object kind,
// array element). Engine objects are held as std::shared_ptr<X>; their value type is X's.
class ValueType {
 public:
  template <class T>
  static ValueType Of();

  // Identity of the C++ type (for engine objects: of the object class, not the pointer).
  std::type_index Id() const { return id_; }
  // Readable name: "int32", "string", "float[]", "Engine.AudioClip", "OrvModel.AAAA".
  const std::string& Name() const { return name_; }
  // An enumeration (including EnumValue itself).
  bool IsEnum() const { return isEnum_; }
  // An engine object class (the base EngineObject or a class derived from it).
  bool IsEngineObject() const { return isEngineObject_; }
  // A std::vector; ElementId() is its element's identity.
  bool IsArray() const { return isArray_; }
  std::type_index ElementId() const { return elementId_; }
  // An array whose elements are engine objects.
  bool IsEngineObjectArray() const { return isArray_ && elementIsEngineObject_; }
  // Enumeration members in value order (empty for other types and for EnumValue).
  const std::vector<std::pair<std::string, int64_t>>& Members() const { return members_; }

  bool operator==(const ValueType& other) const { return id_ == other.id_ && isArray_ == other.isArray_; }

 private:
  ValueType() : id_(typeid(void)), elementId_(typeid(void)) {}

  std::type_index id_;
  std::string name_;
  bool isEnum_ = false;
  bool isEngineObject_ = false;
  bool isArray_ = false;
  bool elementIsEngineObject_ = false;
  std::type_index elementId_;
  std::vector<std::pair<std::string, int64_t>> members_;
};

namespace Detail {
template <class T>
struct IsVector : std::false_type {};
template <class E>
struct IsVector<std::vector<E>> : std::true_type {
  using Element = E;
};
template <class T>
struct IsShared : std::false_type {};
template <class E>
struct IsShared<std::shared_ptr<E>> : std::true_type {
  using Element = E;
};
// The readable name of a plain type or a plain array ("int32", "string", "int64[]"); other types
// by their full name.
std::string PlainValueTypeName(const std::type_info& type);
}  // namespace Detail

template <class T>
ValueType ValueType::Of() {
  ValueType v;
  if constexpr (Detail::IsShared<T>::value) {
    using E = typename Detail::IsShared<T>::Element;
    static_assert(std::is_base_of_v<Engine::EngineObject, E>, "only engine objects are held by pointer");
    v.id_ = typeid(E);
    v.isEngineObject_ = true;
    v.name_ = Detail::PlainValueTypeName(typeid(E));
  } else if constexpr (std::is_base_of_v<Engine::EngineObject, T>) {
    v.id_ = typeid(T);
    v.isEngineObject_ = true;
    v.name_ = Detail::PlainValueTypeName(typeid(T));
  } else if constexpr (Detail::IsVector<T>::value) {
    using E = typename Detail::IsVector<T>::Element;
    const ValueType element = Of<E>();
    v.id_ = typeid(T);
    v.isArray_ = true;
    v.elementId_ = element.id_;
    v.elementIsEngineObject_ = element.isEngineObject_;
    v.name_ = element.name_ + "[]";
  } else {
    v.id_ = typeid(T);
    v.name_ = Detail::PlainValueTypeName(typeid(T));
    if constexpr (std::is_same_v<T, EnumValue>) {
      v.isEnum_ = true;
    } else if constexpr (std::is_enum_v<T>) {
      v.isEnum_ = true;
      if constexpr (boost::describe::has_describe_enumerators<T>::value) {
        boost::mp11::mp_for_each<boost::describe::describe_enumerators<T>>([&](auto d) {
          v.members_.emplace_back(d.name, static_cast<int64_t>(d.value));
        });
        std::stable_sort(v.members_.begin(), v.members_.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
      }
    }
  }
  return v;
}

}  // namespace OrvModel
