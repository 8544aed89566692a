/*
 * Builds endpoints from text in stages. The one-string form splits off and parses the port, then
 * passes both parts to the two-argument form, which checks the port range and tries the host as a
 * literal address. Only a host that is no literal goes on to the blocking resolver. No state is
 * kept between calls.
 */
#include "net/client/NetworkHelper.h"

#include "core/Exception.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string_view>
#include <system_error>

namespace OrvModel {

namespace {

void RemoveAll(std::string& text, std::string_view part) {
  // The search resumes where the text was cut, so a match formed partly from characters before the
  // cut is not found.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

// The address written in `host`, if it is one; an IPv6 address may stand in brackets.
std::optional<boost::asio::ip::address> ParseAddress(std::string_view host) {
  // Strips the brackets, so "[::1]" is parsed as "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // With an error code the parser reports a host name as a plain mismatch instead of throwing.
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(host, ec);
  if (ec) return std::nullopt;
  return address;
}

boost::asio::ip::address FromSocketAddress(const sockaddr* socketAddress) {
  if (socketAddress->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(socketAddress);
    boost::asio::ip::address_v6::bytes_type bytes;
    std::copy_n(v6->sin6_addr.s6_addr, bytes.size(), bytes.begin());
    // The scope id names the interface of a link-local address; without it such an address may not
    // be reachable.
    return boost::asio::ip::address_v6(bytes, v6->sin6_scope_id);
  }
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(socketAddress);
  boost::asio::ip::address_v4::bytes_type bytes;
  // The bytes are already in network order, which is the order address_v4 expects, so nothing is
  // swapped.
  std::copy_n(reinterpret_cast<const unsigned char*>(&v4->sin_addr.s_addr), bytes.size(), bytes.begin());
  return boost::asio::ip::address_v4(bytes);
}

}  // namespace

IPEndPoint NetworkHelper::ToIPEndPoint(const std::string& host, int32_t port) {
  if (port < 0 || port > 65535) {
    throw ArgumentException("port " + std::to_string(port) + " of host \"" + host + "\" is outside 0..65535");
  }
  auto address = ParseAddress(host);
  if (!address) address = DomainNameToIP(host);
  if (!address) throw Exception("host \"" + host + "\" resolves to no address");
  return IPEndPoint(*address, static_cast<uint16_t>(port));
}

IPEndPoint NetworkHelper::ToIPEndPoint(const std::string& address) {
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) {
    throw ArgumentException("address \"" + address + "\" has no ':' before its port");
  }
  const std::string_view portText = std::string_view(address).substr(colon + 1);
  int32_t port = 0;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // Parsing stops at the first character that is no digit, so "80a" leaves end short of the text's
  // end, and an overflow sets ec. A minus sign is accepted here; "-1" is turned down by the range
  // check of the other overload.
  if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size()) {
    throw ArgumentException("port \"" + std::string(portText) + "\" of address \"" + address +
                            "\" is not a decimal integer");
  }
  return ToIPEndPoint(address.substr(0, colon), port);
}

std::optional<boost::asio::ip::address> NetworkHelper::DomainNameToIP(const std::string& domain) {
  std::string name = domain;
  RemoveAll(name, "http://");
  RemoveAll(name, "https://");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One entry per address instead of one per socket type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answer = nullptr;
  const int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &answer);
  if (status != 0) {
    // For EAI_SYSTEM the cause is in errno, not in the resolver's own code.
    const std::string reason = status == EAI_SYSTEM ? std::generic_category().message(errno) : ::gai_strerror(status);
    throw Exception("cannot resolve host \"" + name + "\": " + reason);
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(answer, &::freeaddrinfo);
  for (const addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addr == nullptr) continue;
    if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6) return FromSocketAddress(entry->ai_addr);
  }
  return std::nullopt;
}

}  // namespace OrvModel
