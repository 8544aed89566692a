/*
 * Keeps a view together with a shared owner of its bytes, so both constructors give the same state
 * and Unload drops the two together.
 */
#include "platform/engine/content/TextAsset.h"

namespace Engine {

TextAsset::TextAsset(std::string name, std::string content) : Asset(std::move(name)) {
  auto own = std::make_shared<const std::string>(std::move(content));
  // Views the heap string, whose address stays fixed when the pointer moves.
  view_ = *own;
  buffer_ = std::move(own);
}

TextAsset::TextAsset(std::string name, std::shared_ptr<const void> buffer, std::string_view content)
    : Asset(std::move(name)), buffer_(std::move(buffer)), view_(content) {}

std::span<const uint8_t> TextAsset::bytes() const {
  return {reinterpret_cast<const uint8_t*>(view_.data()), view_.size()};
}

void TextAsset::Unload() {
  Asset::Unload();
  view_ = {};
  buffer_.reset();
}

}  // namespace Engine
