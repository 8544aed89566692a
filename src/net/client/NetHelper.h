#pragma once

#include <string>
#include <vector>

namespace OrvModel {

// Addresses of the local machine.
class NetHelper {
 public:
  // Every IPv4 address that the local host's own name resolves to, as text, in answer order.
  // Blocks for the lookup; a failed lookup is raised.
  static std::vector<std::string> GetAddressIPs();
};

}  // namespace OrvModel
