#pragma once

#include <boost/describe/class.hpp>

#include <string>

namespace OrvModel {

// One entry of the key-value text table: a text id and its text.
class KeyValuesNode {
 public:
  KeyValuesNode() = default;
  KeyValuesNode(std::string key, std::string value);

  std::string Key;
  std::string Value;
};

BOOST_DESCRIBE_STRUCT(KeyValuesNode, (), (Key, Value))

}  // namespace OrvModel
