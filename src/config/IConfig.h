#pragma once

#include "core/Object.h"

#include <boost/describe/class.hpp>

#include <cstdint>

namespace OrvModel {

// Base of every configuration record: the record's id, read from the JSON member "Id".
// Records are shared objects so that tables and callers can hold them without copying.
struct IConfig : public Object {
  // The record's id, unique within its table.
  int64_t Id = 0;
};
BOOST_DESCRIBE_STRUCT(IConfig, (), (Id))

}  // namespace OrvModel
