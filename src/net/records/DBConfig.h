#pragma once

#include "core/JsonHelper.h"
#include "net/records/AConfigComponent.h"

#include <boost/describe/class.hpp>

#include <string>

namespace OrvModel {

// The database a server process uses.
class DBConfig : public AConfigComponent {
 public:
  std::string ConnectionString;
  std::string DBName;

  ORV_OBJECT_TO_JSON()
  BOOST_DESCRIBE_CLASS(DBConfig, (), (ConnectionString, DBName), (), ())
};

}  // namespace OrvModel
