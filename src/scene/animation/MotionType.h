#pragma once

#include <boost/describe/enum.hpp>

#include <cstdint>
#include <string_view>

namespace OrvModel {

// A unit's motions. The name is the name of the animation clip, of the state-machine trigger that
// starts it, and of the parameter Play checks.
enum class MotionType : int32_t { None = 0, Idle = 1, Run = 2 };
BOOST_DESCRIBE_ENUM(MotionType, None, Idle, Run)

// "None", "Idle", "Run"; "(unknown motion)" for a value outside the enumeration.
std::string_view MotionTypeName(MotionType type);

}  // namespace OrvModel
