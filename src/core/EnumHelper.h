#pragma once

#include <boost/describe/enum.hpp>
#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace OrvModel {

// An enumeration described with BOOST_DESCRIBE_ENUM (or BOOST_DESCRIBE_NESTED_ENUM), so that
// its member names and numbers are known.
template <class T>
concept DescribedEnum = std::is_enum_v<T> && boost::describe::has_describe_enumerators<T>::value;

// The integer type that carries the numbers of enumeration T. Enumerations based on `char` use
// signed or unsigned char, so that their numbers compare and print as numbers.
template <class T>
using EnumNumber =
    std::conditional_t<std::is_same_v<std::underlying_type_t<T>, char>,
                       std::conditional_t<std::is_signed_v<char>, signed char, unsigned char>,
                       std::underlying_type_t<T>>;

// Lookups over described enumerations: member positions, names and numbers.
class EnumHelper {
 public:
  // Zero-based position of `value` among T's members in ascending order of their numbers;
  // -1 when no member has that number. Members that share a number share the first position.
  template <DescribedEnum T>
  static int EnumIndex(T value) {
    return EnumIndex<T>(static_cast<EnumNumber<T>>(value));
  }

  // The same, for a number given as an integer of any width.
  template <DescribedEnum T, class N>
    requires std::is_integral_v<N>
  static int EnumIndex(N number) {
    static constexpr auto values = SortedNumbers<T>();
    const auto it = std::lower_bound(values.begin(), values.end(), number,
                                     [](auto member, N n) { return std::cmp_less(member, n); });
    if (it == values.end() || !std::cmp_equal(*it, number)) return -1;
    return static_cast<int>(it - values.begin());
  }

  // The member of T named `str` (exact spelling); T's value 0 when T has no such member.
  template <DescribedEnum T>
  static T FromString(std::string_view str) {
    T result{};
    TryFromString<T>(str, result);
    return result;
  }

  // Sets `result` to the member of T named `str` and returns true; false (result untouched)
  // when T has no such member.
  template <DescribedEnum T>
  static bool TryFromString(std::string_view str, T& result) {
    bool found = false;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<T>>([&](auto member) {
      if (!found && str == member.name) {
        result = member.value;
        found = true;
      }
    });
    return found;
  }

  // The name of the first declared member whose number is `value`; empty when none has it
  // (for example a combination of bit flags).
  template <DescribedEnum T>
  static std::string_view NameOf(T value) {
    std::string_view name;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<T>>([&](auto member) {
      if (name.empty() && member.value == value) name = member.name;
    });
    return name;
  }

  // The member's name, or its number as decimal text when no member has that number or T is
  // not described.
  template <class T>
    requires std::is_enum_v<T>
  static std::string ToString(T value) {
    if constexpr (DescribedEnum<T>) {
      const auto name = NameOf(value);
      if (!name.empty()) return std::string(name);
    }
    return std::to_string(static_cast<EnumNumber<T>>(value));
  }

 private:
  // T's member numbers in ascending order, computed once at compile time.
  template <DescribedEnum T>
  static constexpr auto SortedNumbers() {
    using Number = EnumNumber<T>;
    auto values = []<template <class...> class L, class... D>(L<D...>*) {
      return std::array<Number, sizeof...(D)>{static_cast<Number>(D::value)...};
    }(static_cast<boost::describe::describe_enumerators<T>*>(nullptr));
    std::sort(values.begin(), values.end());
    return values;
  }
};

}  // namespace OrvModel
