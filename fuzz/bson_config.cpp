// Fuzzes the server configuration reader. The first byte picks what the rest is: a BSON document
// (even) or Extended JSON text (odd).
//
// Host names inside the records are resolved while reading; so that fuzzing never sends name
// lookups to the network, this program answers every lookup itself with "no such name" (address
// texts are parsed without a lookup and still reach the endpoint code).

#include "core/Exception.h"
#include "net/records/BsonHelper.h"

#include <netdb.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int getaddrinfo(const char*, const char*, const struct addrinfo*, struct addrinfo** result) {
  if (result != nullptr) *result = nullptr;
  return EAI_NONAME;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  try {
    if ((data[0] & 1) == 0) {
      OrvModel::BsonHelper::StartConfigFromBson(rest);
    } else {
      OrvModel::BsonHelper::StartConfigFromJson(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    }
  } catch (const OrvModel::Exception&) {
  }
  return 0;
}
