#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <string>

namespace OrvModel {

// An IP address (IPv4 or IPv6) and a port: the remote or local end of a channel.
struct IPEndPoint {
  boost::asio::ip::address Address;
  uint16_t Port = 0;

  IPEndPoint() = default;
  IPEndPoint(boost::asio::ip::address address, uint16_t port) : Address(std::move(address)), Port(port) {}

  // "127.0.0.1:10002", "[::1]:10002".
  std::string ToString() const {
    if (Address.is_v6()) return "[" + Address.to_string() + "]:" + std::to_string(Port);
    return Address.to_string() + ":" + std::to_string(Port);
  }
  bool operator==(const IPEndPoint&) const = default;
};

}  // namespace OrvModel
