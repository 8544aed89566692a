#include "platform/engine/content/TextAsset.h"

namespace Engine {

std::span<const uint8_t> TextAsset::bytes() const {
  return {reinterpret_cast<const uint8_t*>(content_.data()), content_.size()};
}

void TextAsset::Unload() {
  Asset::Unload();
  std::string().swap(content_);
}

}  // namespace Engine
