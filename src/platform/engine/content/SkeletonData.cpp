/*
 * Views the payload as bytes without copying; Unload frees the string's memory, ending such views.
 */
#include "platform/engine/content/SkeletonData.h"

namespace Engine {

std::span<const uint8_t> SkeletonData::bytes() const {
  return {reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()};
}

void SkeletonData::Unload() {
  Asset::Unload();
  std::string().swap(bytes_);
}

}  // namespace Engine
