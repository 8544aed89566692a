#pragma once

#include "config/AppType.h"
#include "core/Entity.h"
#include "core/JsonHelper.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

namespace OrvModel {

// One process of the server cluster; its configuration records are its persisted children.
class StartConfig : public Entity {
 public:
  StartConfig() = default;
  explicit StartConfig(int64_t id) : Entity(id) {}

  // Process number.
  int32_t AppId = 0;
  // Kinds of the process; stored as its name text, never as a number.
  OrvModel::AppType AppType = OrvModel::AppType::None;
  // Address of the machine that runs it.
  std::string ServerIP;

  ORV_OBJECT_TO_JSON()
  BOOST_DESCRIBE_CLASS(StartConfig, (), (AppId, AppType, ServerIP), (), ())
};

}  // namespace OrvModel
