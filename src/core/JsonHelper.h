#pragma once

#include "core/EnumHelper.h"
#include "core/Exception.h"
#include "core/Object.h"
#include "core/TypeInfo.h"

#include <boost/describe/bases.hpp>
#include <boost/describe/class.hpp>
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace OrvModel {

// Customisation point: specialise JsonConverter<T> to give T a JSON form of its own. A
// specialisation provides
//   static boost::json::value Write(const T&);
//   static bool Read(const boost::json::value&, T&);   // false: the value has the wrong form
//   static constexpr std::string_view Expected = "...";  // what Read accepts, for error texts
// and must be visible wherever T is written or read.
template <class T>
struct JsonConverter {};

// The machinery of JsonHelper: the write and read rules per kind of member type.
namespace JsonDetail {

// Deepest nesting written or read; deeper input is refused instead of exhausting the stack.
inline constexpr int MaxDepth = 256;

// One step of the way from the top-level value to the value being read, kept on the stack and
// turned into text ("Items[2].Id") only when an error is reported.
struct Path {
  const Path* parent = nullptr;
  std::string_view key;  // member name or map key; unused for an array element
  std::size_t index = 0;
  bool isIndex = false;
  int depth = 0;
};

// The path as text: member names joined by dots, array positions in brackets.
std::string PathText(const Path* path);
// A short description of a JSON value for error texts: the JSON text of a scalar (a long
// string cut short), otherwise "an array" or "an object".
std::string ValueText(const boost::json::value& value);
// Raises the wrong-type error `member "<path>": expected <expected>, got <got>`.
[[noreturn]] void ThrowExpected(const Path* path, std::string_view expected, std::string_view got);
// Raises the wrong-type error for the JSON value `got`.
[[noreturn]] void ThrowWrongType(const Path* path, std::string_view expected,
                                 const boost::json::value& got);
// Raises the error for nesting deeper than MaxDepth.
[[noreturn]] void ThrowTooDeep();
// The double nearest to the shortest decimal text of f, so that 0.1f is written as 0.1.
double FloatToJsonDouble(float f);
// Replaces every NaN and infinity inside a kept JSON value by null (JSON text cannot hold them;
// a number beyond the range of a double reads as an infinity).
void NullNonFinite(boost::json::value& value);

// The path one member or map entry further down.
inline Path Child(const Path* parent, std::string_view key) {
  const int depth = parent ? parent->depth + 1 : 1;
  if (depth > MaxDepth) ThrowTooDeep();
  return Path{parent, key, 0, false, depth};
}

// The path one array element further down.
inline Path Element(const Path* parent, std::size_t index) {
  const int depth = parent ? parent->depth + 1 : 1;
  if (depth > MaxDepth) ThrowTooDeep();
  return Path{parent, {}, index, true, depth};
}

template <class T>
inline constexpr bool IsCharacter =
    std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

// Integers written as JSON numbers (bool and the character types are not numbers here).
template <class T>
concept Integer = std::is_integral_v<T> && !std::is_same_v<T, bool> && !IsCharacter<T>;

// T has a JsonConverter specialisation.
template <class T>
concept Converted = requires(const T& t, const boost::json::value& in, T& out) {
  { JsonConverter<T>::Write(t) } -> std::convertible_to<boost::json::value>;
  { JsonConverter<T>::Read(in, out) } -> std::same_as<bool>;
  { JsonConverter<T>::Expected } -> std::convertible_to<std::string_view>;
};

// A class described with BOOST_DESCRIBE_STRUCT or BOOST_DESCRIBE_CLASS.
template <class T>
concept Record = std::is_class_v<T> && boost::describe::has_describe_members<T>::value;

// Recognisers for the standard wrappers and containers with a JSON form.
template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class E>
struct IsOptional<std::optional<E>> : std::true_type {};

template <class T>
struct IsRef : std::false_type {};
template <class E>
struct IsRef<boost::intrusive_ptr<E>> : std::true_type {};

// Keys of a JSON object: texts, integers (as decimal text) and enumerations (as member names).
template <class K>
concept MapKey = std::is_same_v<K, std::string> || Integer<K> || std::is_enum_v<K>;

// Dictionaries with unique keys (std::map, std::unordered_map, boost::unordered_flat_map...).
template <class M>
concept Map = requires { typename M::key_type; typename M::mapped_type; } &&
              MapKey<typename M::key_type> &&
              requires(M& m, typename M::key_type k, typename M::mapped_type v) {
                m.insert_or_assign(std::move(k), std::move(v));
                m.clear();
              };

template <class T>
inline constexpr bool AlwaysFalse = false;

template <Integer I>
std::string IntegerRangeText() {
  return "an integer from " + std::to_string(std::numeric_limits<I>::min()) + " to " +
         std::to_string(std::numeric_limits<I>::max());
}

template <class T>
std::string EnumExpectedText() {
  return "a member name of " + SimpleTypeName(typeid(T)) + " or an integer";
}

// ---- writing ----

template <class T>
void Write(const T& value, boost::json::value& out, int depth);

template <class K>
std::string KeyText(const K& key) {
  if constexpr (std::is_same_v<K, std::string>) {
    return key;
  } else if constexpr (std::is_enum_v<K>) {
    return EnumHelper::ToString(key);
  } else {
    return std::to_string(key);
  }
}

template <class T>
void WriteMembers(const T& value, boost::json::object& out, int depth) {
  using namespace boost::describe;
  // Members of described public bases come first, in base order.
  boost::mp11::mp_for_each<describe_bases<T, mod_public>>([&](auto base) {
    using Base = typename decltype(base)::type;
    if constexpr (Record<Base>) WriteMembers<Base>(value, out, depth);
  });
  boost::mp11::mp_for_each<describe_members<T, mod_public | mod_protected>>([&](auto member) {
    Write(value.*member.pointer, out[member.name], depth + 1);
  });
}

template <class T>
void Write(const T& value, boost::json::value& out, int depth) {
  if (depth > MaxDepth) ThrowTooDeep();
  if constexpr (Converted<T>) {
    out = JsonConverter<T>::Write(value);
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    out = value;
    NullNonFinite(out);
  } else if constexpr (std::is_same_v<T, bool>) {
    out = value;
  } else if constexpr (Integer<T>) {
    if constexpr (std::is_signed_v<T>) {
      out = static_cast<std::int64_t>(value);
    } else {
      out = static_cast<std::uint64_t>(value);
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    // JSON has no NaN or infinity; null keeps the text readable (and reads back as NaN).
    if (!std::isfinite(value)) {
      out = nullptr;
    } else if constexpr (std::is_same_v<T, float>) {
      out = FloatToJsonDouble(value);
    } else {
      out = static_cast<double>(value);
    }
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    out = std::string_view(value);
  } else if constexpr (std::is_enum_v<T>) {
    if constexpr (DescribedEnum<T>) {
      const auto name = EnumHelper::NameOf(value);
      if (!name.empty()) {
        out = name;
        return;
      }
    }
    Write(static_cast<EnumNumber<T>>(value), out, depth);
  } else if constexpr (IsOptional<T>::value) {
    if (value) {
      Write(*value, out, depth);
    } else {
      out = nullptr;
    }
  } else if constexpr (IsRef<T>::value) {
    if (value) {
      Write(*value, out, depth);
    } else {
      out = nullptr;
    }
  } else if constexpr (IsVector<T>::value) {
    auto& array = out.emplace_array();
    array.reserve(value.size());
    for (const auto& element : value) {
      Write<typename T::value_type>(element, array.emplace_back(nullptr), depth + 1);
    }
  } else if constexpr (Map<T>) {
    auto& object = out.emplace_object();
    for (const auto& [key, mapped] : value) Write(mapped, object[KeyText(key)], depth + 1);
  } else if constexpr (Record<T>) {
    WriteMembers(value, out.emplace_object(), depth);
  } else {
    static_assert(AlwaysFalse<T>,
                  "JsonHelper: this type has no JSON form; describe it with BOOST_DESCRIBE_STRUCT "
                  "or BOOST_DESCRIBE_CLASS, or specialise OrvModel::JsonConverter");
  }
}

// ---- reading ----

template <class T>
void Read(const boost::json::value& in, T& out, const Path* path);

template <Integer I>
I ReadInteger(const boost::json::value& in, const Path* path) {
  if (in.is_int64()) {
    const auto n = in.get_int64();
    if (std::in_range<I>(n)) return static_cast<I>(n);
  } else if (in.is_uint64()) {
    const auto n = in.get_uint64();
    if (std::in_range<I>(n)) return static_cast<I>(n);
  } else {
    ThrowWrongType(path, "an integer", in);
  }
  ThrowWrongType(path, IntegerRangeText<I>(), in);
}

template <class T>
void ReadFloat(const boost::json::value& in, T& out, const Path* path) {
  // The writer turns NaN and infinities into null.
  if (in.is_null()) {
    out = std::numeric_limits<T>::quiet_NaN();
    return;
  }
  double number = 0;
  if (in.is_double()) {
    number = in.get_double();
  } else if (in.is_int64()) {
    number = static_cast<double>(in.get_int64());
  } else if (in.is_uint64()) {
    number = static_cast<double>(in.get_uint64());
  } else {
    ThrowWrongType(path, "a number", in);
  }
  if constexpr (std::is_same_v<T, float>) {
    // Beyond half a unit above the largest float the conversion has no float result.
    constexpr double limit = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
    if (std::isfinite(number) && std::fabs(number) >= limit) {
      ThrowWrongType(path, "a number within the range of a 32-bit float", in);
    }
  }
  out = static_cast<T>(number);
}

template <class T>
void ReadEnum(const boost::json::value& in, T& out, const Path* path) {
  if constexpr (DescribedEnum<T>) {
    if (in.is_string()) {
      const std::string_view name = in.get_string();
      if (!EnumHelper::TryFromString<T>(name, out)) ThrowWrongType(path, EnumExpectedText<T>(), in);
      return;
    }
    if (!in.is_number()) ThrowWrongType(path, EnumExpectedText<T>(), in);
  }
  out = static_cast<T>(ReadInteger<EnumNumber<T>>(in, path));
}

template <class K>
K ReadKey(std::string_view text, const Path* path) {
  if constexpr (std::is_same_v<K, std::string>) {
    return std::string(text);
  } else if constexpr (std::is_enum_v<K>) {
    if constexpr (DescribedEnum<K>) {
      K key{};
      if (EnumHelper::TryFromString<K>(text, key)) return key;
    }
    return static_cast<K>(ReadKey<EnumNumber<K>>(text, path));
  } else {
    K key{};
    const auto end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, key);
    if (ec != std::errc() || ptr != end || text.empty()) {
      const std::string got = "\"" + std::string(text) + "\"";
      ThrowExpected(path, "a key that is " + IntegerRangeText<K>(), got);
    }
    return key;
  }
}

template <class T>
void ReadMembers(const boost::json::object& in, T& out, const Path* path) {
  using namespace boost::describe;
  boost::mp11::mp_for_each<describe_bases<T, mod_public>>([&](auto base) {
    using Base = typename decltype(base)::type;
    if constexpr (Record<Base>) ReadMembers<Base>(in, out, path);
  });
  // Members absent from the JSON keep their current values; unknown JSON members are ignored.
  boost::mp11::mp_for_each<describe_members<T, mod_public | mod_protected>>([&](auto member) {
    if (const auto* found = in.if_contains(member.name)) {
      const Path child = Child(path, member.name);
      Read(*found, out.*member.pointer, &child);
    }
  });
}

template <class T>
void Read(const boost::json::value& in, T& out, const Path* path) {
  if constexpr (Converted<T>) {
    if (!JsonConverter<T>::Read(in, out)) {
      ThrowWrongType(path, std::string_view(JsonConverter<T>::Expected), in);
    }
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    out = in;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!in.is_bool()) ThrowWrongType(path, "true or false", in);
    out = in.get_bool();
  } else if constexpr (Integer<T>) {
    out = ReadInteger<T>(in, path);
  } else if constexpr (std::is_floating_point_v<T>) {
    ReadFloat(in, out, path);
  } else if constexpr (std::is_same_v<T, std::string>) {
    // Tables written by other tools put null for an empty text.
    if (in.is_null()) {
      out.clear();
      return;
    }
    if (!in.is_string()) ThrowWrongType(path, "a string", in);
    out.assign(in.get_string().data(), in.get_string().size());
  } else if constexpr (std::is_enum_v<T>) {
    ReadEnum(in, out, path);
  } else if constexpr (IsOptional<T>::value) {
    if (in.is_null()) {
      out.reset();
      return;
    }
    Read(in, out.emplace(), path);
  } else if constexpr (IsRef<T>::value) {
    using Pointee = typename T::element_type;
    static_assert(std::is_default_constructible_v<Pointee> && !std::is_abstract_v<Pointee>,
                  "JsonHelper: a Ref member is read into a new object of its declared type, "
                  "which needs a default constructor");
    if (in.is_null()) {
      out.reset();
      return;
    }
    auto object = MakeRef<Pointee>();
    Read(in, *object, path);
    out = std::move(object);
  } else if constexpr (IsVector<T>::value) {
    if (!in.is_array()) ThrowWrongType(path, "an array", in);
    const auto& array = in.get_array();
    out.clear();
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
      const Path child = Element(path, i);
      typename T::value_type element{};
      Read(array[i], element, &child);
      out.push_back(std::move(element));
    }
  } else if constexpr (Map<T>) {
    if (!in.is_object()) ThrowWrongType(path, "an object", in);
    out.clear();
    for (const auto& entry : in.get_object()) {
      const Path child = Child(path, entry.key());
      auto key = ReadKey<typename T::key_type>(entry.key(), &child);
      typename T::mapped_type mapped{};
      Read(entry.value(), mapped, &child);
      out.insert_or_assign(std::move(key), std::move(mapped));
    }
  } else if constexpr (Record<T>) {
    if (!in.is_object()) ThrowWrongType(path, "an object", in);
    ReadMembers(in.get_object(), out, path);
  } else {
    static_assert(AlwaysFalse<T>,
                  "JsonHelper: this type has no JSON form; describe it with BOOST_DESCRIBE_STRUCT "
                  "or BOOST_DESCRIBE_CLASS, or specialise OrvModel::JsonConverter");
  }
}

// Runs the second step of the two-step initialisation on a freshly read top-level object.
template <class T>
void EndInitTopLevel(T& result) {
  if constexpr (std::is_base_of_v<Object, T>) {
    result.EndInit();
  } else if constexpr (IsRef<T>::value) {
    if constexpr (std::is_base_of_v<Object, typename T::element_type>) {
      if (result) result->EndInit();
    }
  }
}

}  // namespace JsonDetail

// JSON text conversion through the JSON mapper. A record is described once with
// BOOST_DESCRIBE_STRUCT (or BOOST_DESCRIBE_CLASS inside the class, bases included) and is
// written and read by member name; members of described public bases come first.
//
// Member types: bool, integers of every width (range-checked on reading), float and double
// (integers accepted), std::string (null = empty text), enumerations (described ones by member
// name, a number also accepted; others by number), std::vector, maps with text, integer or
// enumeration keys (JSON objects), std::optional (null = empty), Ref<T> (null = none), nested
// described records, boost::json::value (kept as is), and types with a JsonConverter.
//
// Reading ignores unknown members and keeps the current value of absent ones; a member of the
// wrong JSON type is an Exception naming its path and the expected type. 64-bit integers are
// JSON numbers. NaN and infinities are written as null, which reads back as NaN.
class JsonHelper {
 public:
  // The object as a JSON value.
  template <class T>
  static boost::json::value ToJsonValue(const T& obj) {
    boost::json::value json;
    JsonDetail::Write(obj, json, 0);
    return json;
  }

  // The object written as JSON text (also the text form of every described Object).
  template <class T>
  static std::string ToJson(const T& obj) {
    return boost::json::serialize(ToJsonValue(obj));
  }

  // The same text as ToJson.
  template <class T>
  static std::string ToStandardJson(const T& obj) {
    return ToJson(obj);
  }

  // Reads a T from a JSON value. When T is an Object (or a Ref to one), its EndInit runs
  // before it is returned; objects nested inside it are not initialised again.
  template <class T>
  static T FromJsonValue(const boost::json::value& json) {
    static_assert(std::is_default_constructible_v<T>,
                  "JsonHelper: a type read from JSON needs a default constructor");
    T result{};
    JsonDetail::Read(json, result, nullptr);
    JsonDetail::EndInitTopLevel(result);
    return result;
  }

  // Reads a T from JSON text (see FromJsonValue). Use FromJson<Ref<T>> to get a shared object.
  template <class T>
  static T FromJson(std::string_view text) {
    return FromJsonValue<T>(Parse(text));
  }

  // Reads an object of a type registered with RegisterType, then runs its EndInit. Fails when
  // the type has no registered reader.
  static Ref<Object> FromJson(const TypeInfo& type, std::string_view text);
  // The same, from a JSON value.
  static Ref<Object> FromJsonValue(const TypeInfo& type, const boost::json::value& json);

  // Makes FromJson(TypeInfo::Of<T>(), text) able to read T. Registering again is harmless.
  // Main thread, at start-up.
  template <class T>
  static void RegisterType() {
    static_assert(std::is_base_of_v<Object, T>,
                  "JsonHelper::RegisterType: the type must derive from Object");
    static_assert(std::is_default_constructible_v<T> && !std::is_abstract_v<T>,
                  "JsonHelper::RegisterType: the type needs a default constructor");
    AddReader(TypeInfo::Of<T>(), [](const boost::json::value& json) -> Ref<Object> {
      return FromJsonValue<Ref<T>>(json);
    });
  }

  // Whether FromJson(type, ...) can read this type.
  static bool IsRegistered(const TypeInfo& type);

  // A deep copy of t: t written as JSON and read back (so EndInit runs on the copy). The JSON
  // stays a value in memory, which gives the same result as going through text.
  template <class T>
  static T Clone(const T& t) {
    return FromJsonValue<T>(ToJsonValue(t));
  }

  // Parses JSON text (standard JSON, nesting up to 256 levels). Malformed text is an Exception
  // that says what is wrong and where.
  static boost::json::value Parse(std::string_view text);

 private:
  using Reader = std::function<Ref<Object>(const boost::json::value&)>;
  static void AddReader(const TypeInfo& type, Reader reader);
};

}  // namespace OrvModel

// Placed inside a described class derived from Object: its text form becomes its JSON text.
#define ORV_OBJECT_TO_JSON() \
  std::string ToString() const override { return ::OrvModel::JsonHelper::ToJson(*this); }
