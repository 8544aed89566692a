#pragma once

#include "platform/engine/content/Asset.h"

#include <cstdint>
#include <span>
#include <string>

namespace Engine {

// Text or raw bytes, kept exactly as stored (configuration tables, the gameplay module image).
class TextAsset : public Asset {
 public:
  TextAsset(std::string name, std::string content) : Asset(std::move(name)), content_(std::move(content)) {}

  AssetType Type() const override { return AssetType::Text; }
  // The content as text (UTF-8 by convention; not checked).
  const std::string& text() const { return content_; }
  // The same content as bytes.
  std::span<const uint8_t> bytes() const;
  void Unload() override;

 private:
  std::string content_;
};

}  // namespace Engine
