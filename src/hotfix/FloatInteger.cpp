/*
 * Gives FloatInteger its text and JSON forms; both JSON directions depend on one process-wide flag
 * that Register sets and nothing here clears.
 */
#include "hotfix/FloatInteger.h"

#include "core/Exception.h"

#include <cmath>
#include <sstream>

namespace OrvModel {

namespace {
bool registered = false;
}  // namespace

std::string FloatInteger::ToString() const {
  std::ostringstream text;
  text << FloatValue;
  return text.str();
}

void JsonImporterSetup::Register() { registered = true; }
bool JsonImporterSetup::IsRegistered() { return registered; }

boost::json::value JsonConverter<FloatInteger>::Write(const FloatInteger& value) {
  if (!registered) throw InvalidOperationException("FloatInteger has no JSON form until JsonImporterSetup.Register() ran");
  return boost::json::value(static_cast<std::int64_t>(value.IntValue));
}

// An integer outside the 32-bit range, such as 5000000000, matches no branch and returns false
// with out untouched.
bool JsonConverter<FloatInteger>::Read(const boost::json::value& in, FloatInteger& out) {
  if (!registered) return false;
  if (in.is_int64() && std::in_range<int32_t>(in.get_int64())) {
    out = FloatInteger(static_cast<int32_t>(in.get_int64()));
    return true;
  }
  if (in.is_uint64() && std::in_range<int32_t>(in.get_uint64())) {
    out = FloatInteger(static_cast<int32_t>(in.get_uint64()));
    return true;
  }
  // The bound keeps the scaled value inside int32_t: 2.0e5 * 10000 is 2000000000, below the
  // maximum of 2147483647.
  if (in.is_double() && std::isfinite(in.get_double()) && std::fabs(in.get_double()) < 2.0e5) {
    out = FloatInteger(static_cast<float>(in.get_double()));
    return true;
  }
  return false;
}

}  // namespace OrvModel
