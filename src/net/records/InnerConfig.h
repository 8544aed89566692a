#pragma once

#include "core/JsonHelper.h"
#include "net/records/AConfigComponent.h"
#include "net/transport/IPEndPoint.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

namespace OrvModel {

// Where the other server processes reach this one.
class InnerConfig : public AConfigComponent {
 public:
  // Stored.
  std::string Host;
  int32_t Port = 0;

  // Derived by EndInit, never stored.
  OrvModel::IPEndPoint IPEndPoint;

  // The endpoint of Host and Port. Fails when the host cannot be resolved.
  void EndInit() override;

  ORV_OBJECT_TO_JSON()
  BOOST_DESCRIBE_CLASS(InnerConfig, (), (Host, Port), (), ())
};

}  // namespace OrvModel
