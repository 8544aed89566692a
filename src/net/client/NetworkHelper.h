#pragma once

#include "net/transport/IPEndPoint.h"

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace OrvModel {

// Turns configured host names and "host:port" texts into IP endpoints. The lookups block the
// calling (main) thread.
class NetworkHelper {
 public:
  // The endpoint of `host` (an IP address text, IPv6 also in brackets, or a host name resolved
  // with DomainNameToIP) and `port`. Fails when the name resolves to no address, when the lookup
  // fails, or when the port is outside 0..65535.
  static IPEndPoint ToIPEndPoint(const std::string& host, int32_t port);
  // The endpoint of "host:port", split at the last ':' (so "::1:10002" is host "::1"). Fails
  // without a ':' or when the port is not a decimal integer.
  static IPEndPoint ToIPEndPoint(const std::string& address);
  // The first address (of any family) that the name resolves to, after removing every "http://"
  // and then every "https://"; none when the answer is empty. A failed lookup is raised.
  static std::optional<boost::asio::ip::address> DomainNameToIP(const std::string& domain);
};

}  // namespace OrvModel
