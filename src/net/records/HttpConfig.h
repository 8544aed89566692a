#pragma once

#include "core/JsonHelper.h"
#include "net/records/AConfigComponent.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

namespace OrvModel {

// The web front of a server process and the management system it reports to.
class HttpConfig : public AConfigComponent {
 public:
  std::string Url;
  int32_t AppId = 0;
  std::string AppKey;
  std::string ManagerSystemUrl;

  ORV_OBJECT_TO_JSON()
  BOOST_DESCRIBE_CLASS(HttpConfig, (), (Url, AppId, AppKey, ManagerSystemUrl), (), ())
};

}  // namespace OrvModel
