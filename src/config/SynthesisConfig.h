#pragma once

#include "config/IConfig.h"
#include "core/JsonHelper.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

namespace OrvModel {

// A synthesis recipe: its three item ids. One line of the table "SynthesisConfig".
struct SynthesisConfig : public IConfig {
  // First item id.
  int32_t item1 = 0;
  // Second item id.
  int32_t item2 = 0;
  // Third item id.
  int32_t item3 = 0;

  ORV_OBJECT_TO_JSON()
};
BOOST_DESCRIBE_STRUCT(SynthesisConfig, (IConfig), (item1, item2, item3))

}  // namespace OrvModel
