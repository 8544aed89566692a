#pragma once

#include "behavior/NodeProto.h"
#include "behavior/ValueType.h"
#include "core/Exception.h"
#include "platform/engine/scene/EngineObject.h"

#include <boost/describe/enumerators.hpp>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include <any>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace OrvModel::Detail {

[[noreturn]] void ThrowFieldValue(std::string_view field, const ValueType& fieldType, const std::any& value);
[[noreturn]] void ThrowEnumText(std::string_view field, const ValueType& fieldType, const std::string& text);
[[noreturn]] void ThrowArrayElement(std::string_view field, const ValueType& fieldType, size_t index,
                                    const Engine::EngineObject& element);

// A std::vector of engine-object pointers.
template <class T>
struct IsObjectVector : std::false_type {};
template <class E>
struct IsObjectVector<std::vector<std::shared_ptr<E>>> : std::true_type {
  using Element = E;
};

// Parses an enumeration argument: a member name with exact case, or a decimal number.
template <class E>
E ParseEnumArgument(std::string_view field, const std::string& text) {
  E result{};
  bool found = false;
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto d) {
    if (!found && text == d.name) {
      result = d.value;
      found = true;
    }
  });
  if (found) return result;
  std::underlying_type_t<E> number{};
  const char* end = text.data() + text.size();
  if (!text.empty() && std::from_chars(text.data(), end, number).ptr == end) return static_cast<E>(number);
  ThrowEnumText(field, ValueType::Of<E>(), text);
}

// Stores one argument value in a node field: enumerations from their text, arrays of engine
// objects converted element by element into the field's element type, everything else only when
// the value is of the field's own type. Throws naming the field on any mismatch.
template <class F>
void NewSetValue(F& field, std::string_view name, const std::any& value) {
  if constexpr (std::is_enum_v<F>) {
    const auto* text = std::any_cast<std::string>(&value);
    if (text == nullptr) ThrowFieldValue(name, ValueType::Of<F>(), value);
    field = ParseEnumArgument<F>(name, *text);
  } else if constexpr (IsObjectVector<F>::value) {
    using Element = typename IsObjectVector<F>::Element;
    if (const auto* same = std::any_cast<F>(&value)) {
      field = *same;
      return;
    }
    const auto* objects = std::any_cast<std::vector<std::shared_ptr<Engine::EngineObject>>>(&value);
    if (objects == nullptr) ThrowFieldValue(name, ValueType::Of<F>(), value);
    F converted;
    converted.reserve(objects->size());
    for (size_t i = 0; i < objects->size(); ++i) {
      const auto& element = (*objects)[i];
      auto typed = std::dynamic_pointer_cast<Element>(element);
      if (element && !typed) ThrowArrayElement(name, ValueType::Of<F>(), i, *element);
      converted.push_back(std::move(typed));
    }
    field = std::move(converted);
  } else if constexpr (IsShared<F>::value) {
    using Element = typename IsShared<F>::Element;
    if (!value.has_value()) {
      field = nullptr;
    } else if (const auto* same = std::any_cast<F>(&value)) {
      field = *same;
    } else if (const auto* object = std::any_cast<std::shared_ptr<Engine::EngineObject>>(&value)) {
      auto typed = std::dynamic_pointer_cast<Element>(*object);
      if (*object && !typed) ThrowFieldValue(name, ValueType::Of<F>(), value);
      field = std::move(typed);
    } else {
      ThrowFieldValue(name, ValueType::Of<F>(), value);
    }
  } else {
    const auto* same = std::any_cast<F>(&value);
    if (same == nullptr) ThrowFieldValue(name, ValueType::Of<F>(), value);
    field = *same;
  }
}

// Sets the fields of `node` named by the description's arguments, in argument order: fields of
// the node's own class (described with BOOST_DESCRIBE_CLASS, any access); arguments naming no
// field are skipped.
template <class T>
void InitFieldValue(T& node, const NodeProto& proto) {
  if constexpr (boost::describe::has_describe_members<T>::value) {
    using Members = boost::describe::describe_members<T, boost::describe::mod_any_access>;
    for (const auto& entry : proto.Args.Dict()) {
      const std::string& name = entry.first;  // named locals: lambdas cannot capture bindings everywhere
      const std::any& value = entry.second;
      boost::mp11::mp_for_each<Members>([&](auto member) {
        if (name == member.name) NewSetValue(node.*member.pointer, name, value);
      });
    }
  }
}

// The described fields of a node class with their value types, for tools.
template <class T>
std::vector<std::pair<std::string, ValueType>> DescribedFields() {
  std::vector<std::pair<std::string, ValueType>> fields;
  if constexpr (boost::describe::has_describe_members<T>::value) {
    using Members = boost::describe::describe_members<T, boost::describe::mod_any_access>;
    boost::mp11::mp_for_each<Members>([&](auto member) {
      using F = std::remove_cvref_t<decltype(std::declval<T&>().*member.pointer)>;
      fields.emplace_back(member.name, ValueType::Of<F>());
    });
  }
  return fields;
}

}  // namespace OrvModel::Detail
