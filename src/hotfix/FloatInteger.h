#pragma once

#include "core/JsonHelper.h"

#include <boost/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace OrvModel {

// A fixed-point value for JSON: the integer form counts ten-thousandths.
struct FloatInteger {
  int32_t IntValue = 0;
  float FloatValue = 0;

  FloatInteger() = default;
  // IntValue = n, FloatValue = n / 10000.
  explicit FloatInteger(int32_t n) : IntValue(n), FloatValue(static_cast<float>(n) / 10000.0f) {}
  // FloatValue = f, IntValue = f * 10000 truncated toward zero.
  explicit FloatInteger(float f) : IntValue(static_cast<int32_t>(static_cast<double>(f) * 10000.0)), FloatValue(f) {}

  // The text of FloatValue.
  std::string ToString() const;
};

// Registers the JSON conversions of FloatInteger: written as its IntValue (a JSON integer); read
// from a JSON integer (as FloatInteger(n)) or a JSON float (as FloatInteger(f)). Until it is
// called, FloatInteger has no JSON form. Idempotent.
class JsonImporterSetup {
 public:
  static void Register();
  static bool IsRegistered();
};

template <>
struct JsonConverter<FloatInteger> {
  static boost::json::value Write(const FloatInteger& value);
  static bool Read(const boost::json::value& in, FloatInteger& out);
  static constexpr std::string_view Expected = "a number (FloatInteger)";
};

}  // namespace OrvModel
