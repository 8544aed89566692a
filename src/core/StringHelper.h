#pragma once

#include "core/EnumHelper.h"
#include "core/Exception.h"
#include "core/Object.h"

#include <array>
#include <cstdint>
#include <exception>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace OrvModel {

// Text helpers. Texts are std::string holding UTF-8, which is also the platform's default text
// encoding, so the "default encoding" and the UTF-8 conversions give the same bytes.
class StringHelper {
 public:
  // The bytes of `str` in the platform's default text encoding (UTF-8).
  static std::vector<uint8_t> ToBytes(std::string_view str);
  // The same bytes as ToBytes.
  static std::vector<uint8_t> ToByteArray(std::string_view str);
  // The UTF-8 bytes of `str`.
  static std::vector<uint8_t> ToUtf8(std::string_view str);

  // The bytes written as pairs of hexadecimal digits (either letter case, no prefix), first pair
  // first. An odd number of characters or a character that is not a hexadecimal digit is an
  // ArgumentException whose message ends with the input.
  static std::vector<uint8_t> HexToBytes(std::string_view hexString);

  // `text` with its numbered placeholders {0}, {1}... replaced by the arguments' text (ToText);
  // "{{" and "}}" stand for single braces. A placeholder without an argument, an unmatched
  // brace or a placeholder with alignment or format options is an ArgumentException.
  template <class... Args>
  static std::string Fmt(std::string_view text, const Args&... args) {
    const std::array<std::string, sizeof...(Args)> texts{ToText(args)...};
    return FormatIndexed(text, texts);
  }

  // The text of a value as Fmt shows it: integers in decimal, texts as they are, bool as
  // "True"/"False", a char as that character, floating point in the shortest form that reads
  // back equal (exponent form "1E+15" from 15 digits before the point for double, 7 for float,
  // and below 0.0001), enumerations by member name, Objects by their ToString, a null Ref or
  // pointer as an empty text, exceptions by their full text, other types through operator<<.
  template <class T>
  static std::string ToText(const T& value);
  // The shortest text of a double that reads back equal, in the form described at ToText.
  static std::string ToText(double value);
  // The shortest text of a float that reads back equal, in the form described at ToText.
  static std::string ToText(float value);

 private:
  static std::string FormatIndexed(std::string_view text, std::span<const std::string> args);
};

namespace StringDetail {

template <class T>
struct IsRef : std::false_type {};
template <class E>
struct IsRef<boost::intrusive_ptr<E>> : std::true_type {};

template <class T>
inline constexpr bool IsObjectPointer =
    std::is_pointer_v<T> && std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<T>>>;

template <class T>
concept Streamable = requires(std::ostream& out, const T& value) { out << value; };

template <class T>
inline constexpr bool AlwaysFalse = false;

}  // namespace StringDetail

template <class T>
std::string StringHelper::ToText(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "True" : "False";
  } else if constexpr (std::is_same_v<T, char>) {
    return std::string(1, value);
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return ToText(static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return {};
  } else if constexpr (std::is_convertible_v<const T&, const char*>) {
    const char* text = value;
    return text ? std::string(text) : std::string();
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_enum_v<T>) {
    return EnumHelper::ToString(value);
  } else if constexpr (std::is_base_of_v<Object, T>) {
    return value.ToString();
  } else if constexpr (StringDetail::IsRef<T>::value || StringDetail::IsObjectPointer<T>) {
    return value ? ToText(*value) : std::string();
  } else if constexpr (std::is_base_of_v<std::exception, T>) {
    return ExceptionFullText(value);
  } else if constexpr (std::is_same_v<T, std::exception_ptr>) {
    return ExceptionFullText(value);
  } else if constexpr (StringDetail::Streamable<T>) {
    std::ostringstream out;
    out << value;
    return out.str();
  } else {
    static_assert(StringDetail::AlwaysFalse<T>, "StringHelper::ToText: this type has no text form");
  }
}

}  // namespace OrvModel
