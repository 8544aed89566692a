#pragma once

#include "platform/engine/content/Asset.h"

#include <string>

namespace Engine {

// An image asset. The headless engine draws nothing, so a texture keeps only its name and its
// payload bytes (opaque); Texture2D and Texture3D tell the two kinds apart.
class Texture : public Asset {
 public:
  explicit Texture(std::string name, std::string payload = {}) : Asset(std::move(name)), payload_(std::move(payload)) {}

  const std::string& payload() const { return payload_; }
  void Unload() override {
    Asset::Unload();
    payload_.clear();
  }

 private:
  std::string payload_;
};

// A flat image ("texture2d" in content files).
class Texture2D : public Texture {
 public:
  using Texture::Texture;
  AssetType Type() const override { return AssetType::Texture2D; }
};

// A volume image ("texture3d" in content files).
class Texture3D : public Texture {
 public:
  using Texture::Texture;
  AssetType Type() const override { return AssetType::Texture3D; }
};

}  // namespace Engine
