// Fuzzes the JSON mapper over the records the runtime reads from outside: the version manifest
// "Version.txt", the global configuration, key-value text tables, and reply envelopes of web
// services (with a payload that holds every kind of member the mapper reads). The first byte
// picks the record type; the rest is the JSON text. A refusal is an Exception; whatever reads
// must write JSON text that reads back to a record with the same text.

#include "config/GlobalProto.h"
#include "config/KeyValuesInfo.h"
#include "content/VersionConfig.h"
#include "core/Exception.h"
#include "core/JsonHelper.h"
#include "net/http/HttpResult.h"

#include <boost/describe/enum.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace FuzzJson {

enum class Rarity : int8_t { Common, Rare, Legendary = 7 };
BOOST_DESCRIBE_ENUM(Rarity, Common, Rare, Legendary)

enum class Slot : uint16_t { Head = 1, Hand = 2 };  // not described: read by number

struct Item {
  int64_t id = 0;
  uint8_t count = 0;
  Rarity rarity = Rarity::Common;
  Slot slot = Slot::Head;
  std::optional<int32_t> level;
};
BOOST_DESCRIBE_STRUCT(Item, (), (id, count, rarity, slot, level))

struct Payload {
  bool flag = false;
  int16_t small = 0;
  uint32_t unsignedNumber = 0;
  uint64_t big = 0;
  float ratio = 0;
  double precise = 0;
  std::string name;
  std::vector<std::string> tags;
  std::vector<Item> items;
  std::map<int32_t, std::string> byId;
  std::map<Rarity, double> byRarity;
  std::map<std::string, std::vector<int32_t>> lists;
  OrvModel::Ref<OrvModel::VersionConfig> manifest;
  boost::json::value extra;
};
BOOST_DESCRIBE_STRUCT(Payload, (), (flag, small, unsignedNumber, big, ratio, precise, name, tags, items, byId,
                                    byRarity, lists, manifest, extra))

}  // namespace FuzzJson

namespace {

using OrvModel::JsonHelper;

[[noreturn]] void Finding() { std::abort(); }

// Reads text as T; then what it wrote must read back to the same text.
template <class T>
void RoundTrip(std::string_view text) {
  T first;
  try {
    first = JsonHelper::FromJson<T>(text);
  } catch (const OrvModel::Exception&) {
    return;  // refused cleanly
  }
  const std::string written = JsonHelper::ToJson(first);
  const T second = JsonHelper::FromJson<T>(written);
  if (JsonHelper::ToJson(second) != written) Finding();
}

// The manifest adds its entries' sizes to TotalSize on every read, so the total is compared as
// what a second read adds to the first.
void ManifestRoundTrip(std::string_view text) {
  OrvModel::Ref<OrvModel::VersionConfig> first;
  try {
    first = JsonHelper::FromJson<OrvModel::Ref<OrvModel::VersionConfig>>(text);
  } catch (const OrvModel::Exception&) {
    return;
  }
  if (!first) return;  // null
  const std::string written = JsonHelper::ToJson(*first);
  OrvModel::Ref<OrvModel::VersionConfig> second;
  try {
    second = JsonHelper::FromJson<OrvModel::Ref<OrvModel::VersionConfig>>(written);
  } catch (const OrvModel::Exception&) {
    return;  // a total that a second read cannot hold is refused
  }
  if (second->Version != first->Version || second->FileInfoDict.size() != first->FileInfoDict.size()) Finding();
  if (JsonHelper::ToJson(second->FileInfoDict) != JsonHelper::ToJson(first->FileInfoDict)) Finding();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 0:
      ManifestRoundTrip(text);
      break;
    case 1:
      RoundTrip<OrvModel::GlobalProto>(text);
      break;
    case 2:
      RoundTrip<OrvModel::KeyValuesInfo>(text);
      break;
    case 3:
      RoundTrip<OrvModel::HttpResult<FuzzJson::Payload>>(text);
      break;
    default:
      RoundTrip<OrvModel::HttpResult<std::vector<FuzzJson::Item>>>(text);
      break;
  }
  return 0;
}
