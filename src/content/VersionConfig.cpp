#include "content/VersionConfig.h"

#include "core/Exception.h"

#include <string>

namespace OrvModel {

void VersionConfig::EndInit() {
  Object::EndInit();
  // Sizes come from a server: each is checked before it is added, so that the sum can neither
  // wrap nor leave the range where a double (and so a JSON reader elsewhere) still counts exactly.
  if (TotalSize < 0 || TotalSize > MaxTotalSize) {
    throw Exception("manifest TotalSize " + std::to_string(TotalSize) + " is outside 0 to 2^53");
  }
  for (const auto& [name, info] : FileInfoDict) {
    if (info.Size < 0) {
      throw Exception("manifest entry \"" + name + "\": negative Size " + std::to_string(info.Size));
    }
    if (info.Size > MaxTotalSize - TotalSize) {
      throw Exception("manifest entry \"" + name + "\": Size " + std::to_string(info.Size) +
                      " takes the total size beyond 2^53 bytes");
    }
    TotalSize += info.Size;
  }
}

}  // namespace OrvModel
