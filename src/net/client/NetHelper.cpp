/*
 * Finds the machine's own IPv4 addresses by reading its host name and resolving that name through
 * the system resolver.
 */
#include "net/client/NetHelper.h"

#include "core/Exception.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

namespace OrvModel {

std::vector<std::string> NetHelper::GetAddressIPs() {
  std::array<char, 256> name{};
  // One byte is held back, so the zero-filled array still ends in a terminator if the name is cut
  // off.
  if (::gethostname(name.data(), name.size() - 1) != 0) {
    throw Exception("cannot read the local host name: " + std::generic_category().message(errno));
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answer = nullptr;
  const int status = ::getaddrinfo(name.data(), nullptr, &hints, &answer);
  if (status != 0) {
    // EAI_SYSTEM only says that a system call failed; the real cause is then in errno.
    const std::string reason = status == EAI_SYSTEM ? std::generic_category().message(errno) : ::gai_strerror(status);
    throw Exception("cannot resolve the local host name \"" + std::string(name.data()) + "\": " + reason);
  }
  // Frees the answer list on every way out, also when growing the vector throws.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(answer, &::freeaddrinfo);
  std::vector<std::string> addresses;
  for (const addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
    std::array<char, INET_ADDRSTRLEN> text{};
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    if (::inet_ntop(AF_INET, &v4->sin_addr, text.data(), text.size()) != nullptr) addresses.emplace_back(text.data());
  }
  return addresses;
}

}  // namespace OrvModel
