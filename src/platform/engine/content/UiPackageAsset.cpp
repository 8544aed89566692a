/*
 * Gives the payload as a byte span without copying; Unload releases the memory behind it.
 */
#include "platform/engine/content/UiPackageAsset.h"

namespace Engine {

std::span<const uint8_t> UiPackageAsset::bytes() const {
  return {reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()};
}

void UiPackageAsset::Unload() {
  Asset::Unload();
  std::string().swap(bytes_);
}

}  // namespace Engine
