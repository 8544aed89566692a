#pragma once

#include "core/JsonHelper.h"
#include "net/records/AConfigComponent.h"
#include "net/transport/IPEndPoint.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

namespace OrvModel {

// The address that the client processes of the cluster (robots, benchmarks) connect to.
class ClientConfig : public AConfigComponent {
 public:
  // Stored.
  std::string Host;
  int32_t Port = 0;

  // Derived by EndInit, never stored.
  OrvModel::IPEndPoint IPEndPoint;

  // The endpoint of Host and Port. Fails when the host cannot be resolved.
  void EndInit() override;

  ORV_OBJECT_TO_JSON()
  BOOST_DESCRIBE_CLASS(ClientConfig, (), (Host, Port), (), ())
};

}  // namespace OrvModel
