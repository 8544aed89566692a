/*
 * Out-of-line helpers of EnvMap: the key texts for its missing-key message and the failure its
 * typed read raises on a type mismatch.
 */
#include "behavior/BTEnv.h"

#include <boost/describe/enum_to_string.hpp>

#include <string>

namespace OrvModel {

namespace Detail {

std::string EnvKeyText(const std::string& key) { return key; }

std::string EnvKeyText(EnvKey key) {
  const char* name = boost::describe::enum_to_string(key, nullptr);
  return name != nullptr ? std::string(name) : std::to_string(static_cast<int32_t>(key));
}

void ThrowEnvConversion(const std::type_info& stored, const std::type_info& wanted) {
  std::exception_ptr cause;
  try {
    // Thrown and caught at once because current_exception captures only an exception that is being
    // handled.
    throw std::bad_any_cast();
  } catch (...) {
    cause = std::current_exception();
  }
  throw Exception("不能把" + PlainValueTypeName(stored) + "转换为" + PlainValueTypeName(wanted), cause);
}

}  // namespace Detail

}  // namespace OrvModel
