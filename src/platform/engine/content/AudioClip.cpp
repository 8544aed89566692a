/*
 * Exposes a clip's data as bytes and releases it on unload.
 */
#include "platform/engine/content/AudioClip.h"

namespace Engine {

std::span<const uint8_t> AudioClip::data() const {
  return {reinterpret_cast<const uint8_t*>(data_.data()), data_.size()};
}

void AudioClip::Unload() {
  Asset::Unload();
  // Swapping frees the buffer, which clear() may keep; earlier data() spans then dangle.
  std::string().swap(data_);
}

}  // namespace Engine
