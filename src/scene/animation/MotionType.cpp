#include "scene/animation/MotionType.h"

#include <boost/describe/enum_to_string.hpp>

namespace OrvModel {

std::string_view MotionTypeName(MotionType type) {
  const char* name = boost::describe::enum_to_string(type, nullptr);
  if (name != nullptr) return name;
  // Values outside the enumeration are not expected; a fixed text keeps messages readable.
  return "(unknown motion)";
}

}  // namespace OrvModel
