/*
 * Maps C++ type identities to the short names that ValueType shows, falling back to the full type
 * name for types without a row.
 */
#include "behavior/ValueType.h"

#include "core/TypeInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OrvModel::Detail {

std::string PlainValueTypeName(const std::type_info& type) {
  if (type == typeid(int32_t)) return "int32";
  if (type == typeid(int64_t)) return "int64";
  if (type == typeid(std::string)) return "string";
  if (type == typeid(bool)) return "bool";
  if (type == typeid(float)) return "float";
  if (type == typeid(double)) return "double";
  if (type == typeid(EnumValue)) return "enum";
  if (type == typeid(ConvertibleValue)) return "convertible";
  // ValueType::Of() builds array names as the element's name plus "[]", so these rows must keep
  // that spelling: "int32" and "int32[]".
  if (type == typeid(std::vector<int32_t>)) return "int32[]";
  if (type == typeid(std::vector<int64_t>)) return "int64[]";
  if (type == typeid(std::vector<std::string>)) return "string[]";
  if (type == typeid(std::vector<float>)) return "float[]";
  if (type == typeid(std::vector<double>)) return "double[]";
  return FullTypeName(type);
}

}  // namespace OrvModel::Detail
