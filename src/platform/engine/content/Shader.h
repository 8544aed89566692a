#pragma once

#include "platform/engine/content/Asset.h"

#include <string>

namespace Engine {

// A shader asset. The headless engine draws nothing, so it keeps only its name and its payload
// bytes (opaque), for code and tools that pass shaders around by reference.
class Shader : public Asset {
 public:
  explicit Shader(std::string name, std::string payload = {}) : Asset(std::move(name)), payload_(std::move(payload)) {}

  AssetType Type() const override { return AssetType::Shader; }
  const std::string& payload() const { return payload_; }
  void Unload() override {
    Asset::Unload();
    payload_.clear();
  }

 private:
  std::string payload_;
};

}  // namespace Engine
