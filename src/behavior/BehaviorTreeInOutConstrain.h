#pragma once

#include "behavior/ValueType.h"

#include <string>
#include <utility>
#include <vector>

namespace OrvModel {

// List helpers for tree-editing tools: environment-key enumerations and typed key lists.
class BehaviorTreeInOutConstrain {
 public:
  // A name-to-type map in its order.
  using TypeMap = std::vector<std::pair<std::string, ValueType>>;

  // The member names of an enumeration, in value order (empty for a type that is no described
  // enumeration).
  static std::vector<std::string> GetEnvKeyEnum(const ValueType& enumType);
  // The map's keys in map order.
  static std::vector<std::string> GetTreeEnumList(const TypeMap& map);
  // The keys whose type is exactly `type`, in map order.
  static std::vector<std::string> GetTreeEnumFilterList(const TypeMap& map, const ValueType& type);
};

}  // namespace OrvModel
