#pragma once

#include "platform/engine/content/Asset.h"

#include <cstdint>
#include <span>
#include <string>

namespace Engine {

// What is known of a clip without its samples.
struct AudioClipInfo {
  float length = 0.0f;  // seconds
  int32_t channels = 1;
  int32_t frequency = 44100;  // samples per second
};

// An audio clip: its metadata and, optionally, its encoded data (opaque to the engine, which
// plays no sound; audio sources keep the clip to report what plays).
class AudioClip : public Asset {
 public:
  AudioClip(std::string name, AudioClipInfo info, std::string data = {})
      : Asset(std::move(name)), info_(info), data_(std::move(data)) {}

  AssetType Type() const override { return AssetType::AudioClip; }
  float length() const { return info_.length; }
  int32_t channels() const { return info_.channels; }
  int32_t frequency() const { return info_.frequency; }
  const AudioClipInfo& info() const { return info_; }
  bool hasData() const { return !data_.empty(); }
  // The clip's data bytes; empty when it has none (or after Unload).
  std::span<const uint8_t> data() const;
  void Unload() override;

 private:
  AudioClipInfo info_;
  std::string data_;
};

}  // namespace Engine
