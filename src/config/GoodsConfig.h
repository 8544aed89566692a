#pragma once

#include "config/IConfig.h"
#include "core/JsonHelper.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

namespace OrvModel {

// Shop goods: icon and quantity bought. One line of the table "GoodsConfig".
struct GoodsConfig : public IConfig {
  // Icon name.
  std::string icon;
  // Quantity bought.
  int32_t buyNum = 0;

  ORV_OBJECT_TO_JSON()
};
BOOST_DESCRIBE_STRUCT(GoodsConfig, (IConfig), (icon, buyNum))

}  // namespace OrvModel
