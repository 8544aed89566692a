#pragma once

#include "behavior/ValueType.h"

#include <any>
#include <typeindex>
#include <unordered_map>

namespace OrvModel {

// The argument value types a tree template can hold: the holder component of each and its
// default value. Built once per process. Every enumeration maps to the EnumValue row.
class BTTypeManager {
 public:
  // Value type identity to holder type (the BT...Component classes).
  static const std::unordered_map<std::type_index, std::type_index>& BTTypeDict();
  // Value type identity to default value (empty std::any for "none").
  static const std::unordered_map<std::type_index, std::any>& BTTypeDefaultValue();

  // The holder type of a value type; fails with "<type> not exist!" (the lookup failure inside)
  // for a type without a row.
  static std::type_index GetBTType(const ValueType& valueType);
  // The row's default value; none (empty) for a type without a row, including enumerations other
  // than EnumValue.
  static std::any GetDefaultValue(const ValueType& valueType);
};

}  // namespace OrvModel
