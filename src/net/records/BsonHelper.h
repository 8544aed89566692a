#pragma once

#include "core/Object.h"
#include "net/records/StartConfig.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace OrvModel {

// Server configuration records as BSON documents, and as the relaxed Extended JSON text of the
// same documents. A StartConfig document holds "_id" (its Id, left out when 0), the stored fields
// by name (AppType as its name text), and "components": one document per persisted child, with
// the record's type name in "_t" and its stored fields. Derived fields are never written.
//
// Reading treats the bytes as outside input: a malformed document, a wrong-typed element, an
// unknown or repeated record type fails with an Exception that names the element. Unknown
// elements are ignored, except inside a ClientConfig record, which takes only its own. Each
// record's EndInit runs after it was filled (a host that cannot be resolved fails the read),
// then the StartConfig's, which rebuilds its child table.
class BsonHelper {
 public:
  // The document of a StartConfig and its persisted children (after their BeginSerialize hooks).
  // Fails for a persisted child that is no configuration record, and for text that is not UTF-8.
  static std::vector<uint8_t> ToBson(StartConfig& config);
  // Reads a StartConfig document (see the class comment). The objects are plain instances, not
  // taken from the pool.
  static Ref<StartConfig> StartConfigFromBson(std::span<const uint8_t> document);

  // The document written as relaxed Extended JSON text.
  static std::string ToJson(StartConfig& config);
  // Reads a StartConfig from relaxed or canonical Extended JSON text, as StartConfigFromBson.
  static Ref<StartConfig> StartConfigFromJson(std::string_view text);
};

}  // namespace OrvModel
