#include "content/VersionConfig.h"

namespace OrvModel {

void VersionConfig::EndInit() {
  Object::EndInit();
  for (const auto& [name, info] : FileInfoDict) TotalSize += info.Size;
}

}  // namespace OrvModel
