/*
 * Copies names out of enumerations and name-to-type maps into new lists that do not depend on
 * their source afterwards.
 */
#include "behavior/BehaviorTreeInOutConstrain.h"

namespace OrvModel {

std::vector<std::string> BehaviorTreeInOutConstrain::GetEnvKeyEnum(const ValueType& enumType) {
  std::vector<std::string> names;
  for (const auto& [name, value] : enumType.Members()) names.push_back(name);
  return names;
}

// TypeMap is a vector of pairs, so a key entered twice is listed twice, here and in the filtered
// list.
std::vector<std::string> BehaviorTreeInOutConstrain::GetTreeEnumList(const TypeMap& map) {
  std::vector<std::string> keys;
  for (const auto& [key, type] : map) keys.push_back(key);
  return keys;
}

std::vector<std::string> BehaviorTreeInOutConstrain::GetTreeEnumFilterList(const TypeMap& map, const ValueType& type) {
  std::vector<std::string> keys;
  for (const auto& [key, t] : map) {
    if (t == type) keys.push_back(key);
  }
  return keys;
}

}  // namespace OrvModel
