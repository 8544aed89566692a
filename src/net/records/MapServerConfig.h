#pragma once

#include "core/JsonHelper.h"
#include "net/records/AConfigComponent.h"

#include <boost/describe/class.hpp>

#include <cstdint>

namespace OrvModel {

// The map a map server process runs.
class MapServerConfig : public AConfigComponent {
 public:
  int32_t MapId = 0;

  ORV_OBJECT_TO_JSON()
  BOOST_DESCRIBE_CLASS(MapServerConfig, (), (MapId), (), ())
};

}  // namespace OrvModel
