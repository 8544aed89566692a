#pragma once

#include "platform/engine/content/Asset.h"
#include "platform/engine/content/AudioClip.h"
#include "platform/engine/content/ContentIndex.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Engine {

// Reads another entry of the same container (a bundle's zip entry, a file below the resources
// root) with the container's path checks and size limits; throws ContentError when it cannot.
using EntryReader = std::function<std::string(std::string_view entry)>;

// Turns an asset's payload bytes into the asset object: the one place that parses payloads, for
// bundles and built-in resources alike. Failures throw ContentError naming `source` (the
// container), the asset and its entry.
class AssetReader {
 public:
  static std::shared_ptr<Asset> Read(const AssetDescription& asset, std::string payload, const EntryReader& readEntry,
                                     std::string_view source);

  // Reads audio metadata {"length", "channels", "frequency", "data"?}; `dataEntry` receives the
  // optional "data" path (checked to be a safe relative path), "" when absent.
  static AudioClipInfo ReadAudioClipInfo(std::string_view json, const std::string& where, std::string& dataEntry);

  // The error-text prefix for an asset: "<source>: asset \"<name>\" (entry \"<entry>\")".
  static std::string Where(const AssetDescription& asset, std::string_view source);
};

}  // namespace Engine
