#pragma once

#include <cstdint>
#include <string>

namespace OrvModel {

// Where a tree editor draws a node. Nothing at run time reads it.
struct NodeDesignerProto {
  int64_t Id = 0;
  std::string name;
  float x = 0;
  float y = 0;
  bool fold = false;  // children collapsed
};

}  // namespace OrvModel
