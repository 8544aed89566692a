#pragma once

#include "config/KeyValuesNode.h"

#include <boost/describe/class.hpp>

#include <vector>

namespace OrvModel {

// The key-value text table as stored: {"ConfigInfo": [{"Key": ..., "Value": ...}, ...]}.
struct KeyValuesInfo {
  std::vector<KeyValuesNode> ConfigInfo;
};

BOOST_DESCRIBE_STRUCT(KeyValuesInfo, (), (ConfigInfo))

}  // namespace OrvModel
