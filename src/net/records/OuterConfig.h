#pragma once

#include "core/JsonHelper.h"
#include "net/records/AConfigComponent.h"
#include "net/transport/IPEndPoint.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace OrvModel {

// Where clients reach a server process: a host, a second host (none: the same) and one port.
class OuterConfig : public AConfigComponent {
 public:
  // Stored.
  std::string Host;
  int32_t Port = 0;
  // The second host; none until set (EndInit then uses Host).
  std::optional<std::string> Host2;

  // Derived by EndInit, never stored.
  OrvModel::IPEndPoint IPEndPoint;
  OrvModel::IPEndPoint IPEndPoint2;

  // Host2 defaults to Host; then both endpoints on Port. Fails when a host cannot be resolved.
  void EndInit() override;

  ORV_OBJECT_TO_JSON()
  BOOST_DESCRIBE_CLASS(OuterConfig, (), (Host, Port, Host2), (), ())
};

}  // namespace OrvModel
