#pragma once

#include <boost/describe/enum.hpp>

#include <cstdint>

namespace OrvModel {

// What kind of node a node type is, for tree-editing tools.
enum class NodeClassifyType : int32_t {
  Composite = 0,
  Decorator = 1,
  Action = 2,
  Condition = 3,
  Root = 4,
  DataTransform = 5,
};
BOOST_DESCRIBE_ENUM(NodeClassifyType, Composite, Decorator, Action, Condition, Root, DataTransform)

}  // namespace OrvModel
