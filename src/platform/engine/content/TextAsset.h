#pragma once

#include "platform/engine/content/Asset.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Engine {

// Text or raw bytes, kept exactly as stored (configuration tables, the gameplay module image).
// The bytes are either the asset's own or a view into a buffer shared with the other small
// assets of its bundle; the asset holds a reference to that buffer, so its view stays valid as
// long as the asset lives, whether or not the bundle is still open.
class TextAsset : public Asset {
 public:
  TextAsset(std::string name, std::string content);
  // A view into `buffer`, which the asset keeps alive.
  TextAsset(std::string name, std::shared_ptr<const void> buffer, std::string_view content);

  AssetType Type() const override { return AssetType::Text; }
  // The content as text (UTF-8 by convention; not checked). Valid until the asset is unloaded
  // or destroyed.
  std::string_view text() const { return view_; }
  // The same content as bytes.
  std::span<const uint8_t> bytes() const;
  void Unload() override;

 private:
  std::shared_ptr<const void> buffer_;  // the buffer `view_` points into (shared or its own)
  std::string_view view_;
};

}  // namespace Engine
