#pragma once

#include "platform/engine/content/Asset.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Engine {

// One file of a UI toolkit package (description or atlas), as opaque bytes the toolkit reads.
class UiPackageAsset : public Asset {
 public:
  UiPackageAsset(std::string name, std::string bytes) : Asset(std::move(name)), bytes_(std::move(bytes)) {}

  AssetType Type() const override { return AssetType::UiPackage; }
  std::span<const uint8_t> bytes() const;
  // The same bytes as text (package descriptions are JSON).
  std::string_view text() const { return bytes_; }
  void Unload() override;

 private:
  std::string bytes_;
};

}  // namespace Engine
