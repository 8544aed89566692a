/*
 * Holds the one set of store addresses and replaces it as a whole. Set() first checks every
 * address for a scheme, then allows those schemes with the host, and only then stores the new set.
 */
#include "bridges/StoreAddresses.h"

#include "platform/engine/host/Host.h"

#include <stdexcept>
#include <vector>

namespace OrvModel {

namespace {

StoreAddresses& Stored() {
  static StoreAddresses addresses;
  return addresses;
}

// The scheme before the first ':', or "" when the text does not start with one.
std::string SchemeOf(const std::string& url) {
  // A relative address such as "shop/page" has no colon and gives "".
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // Digits, '+', '-' and '.' count only after the first character: "itms-apps:x" gives
    // "itms-apps", while "1a:x" gives "".
    if (!letter && !(i > 0 && other)) return {};
  }
  return url.substr(0, colon);
}

}  // namespace

const StoreAddresses& StoreAddresses::Current() { return Stored(); }

void StoreAddresses::Set(StoreAddresses addresses) {
  const std::vector<const std::string*> all = {&addresses.GamePage, &addresses.RelatedGameAndroid,
                                               &addresses.RelatedGameIPhone, &addresses.DeveloperPageAndroid,
                                               &addresses.DeveloperPageIPhone};
  // Schemes are collected first and allowed later, so an invalid last address leaves neither a
  // newly allowed scheme nor a changed setting.
  std::vector<std::string> schemes;
  for (const std::string* url : all) {
    const std::string scheme = SchemeOf(*url);
    if (scheme.empty()) throw std::invalid_argument("store address \"" + *url + "\" is not an absolute URL");
    schemes.push_back(scheme);
  }
  for (const std::string& scheme : schemes) Engine::Host::AllowUrlScheme(scheme);
  Stored() = std::move(addresses);
}

}  // namespace OrvModel
