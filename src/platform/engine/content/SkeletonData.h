#pragma once

#include "platform/engine/content/Asset.h"

#include <cstdint>
#include <span>
#include <string>

namespace Engine {

// Skeleton data of the skeletal animation runtime: opaque bytes, and the name of the atlas asset
// that textures it (empty when none was given).
class SkeletonData : public Asset {
 public:
  SkeletonData(std::string name, std::string bytes, std::string atlasName = {})
      : Asset(std::move(name)), bytes_(std::move(bytes)), atlasName_(std::move(atlasName)) {}

  AssetType Type() const override { return AssetType::SkeletonData; }
  std::span<const uint8_t> bytes() const;
  const std::string& atlasName() const { return atlasName_; }
  void Unload() override;

 private:
  std::string bytes_;
  std::string atlasName_;
};

}  // namespace Engine
