#pragma once

#include "platform/engine/content/Asset.h"
#include "platform/engine/content/StringMap.h"

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// One bundle of the manifest and the bundles it needs directly.
struct BundleManifestEntry {
  std::string name;
  std::vector<std::string> dependencies;
};

// The bundle manifest held by the manifest bundle "StreamingAssets": every bundle, in manifest
// order, with its direct dependencies; indirect ones are computed from those lists.
class BundleManifestAsset : public Asset {
 public:
  // Bundle names are unique (the reader checks); a later duplicate would be ignored by lookups.
  BundleManifestAsset(std::string name, std::vector<BundleManifestEntry> bundles);

  AssetType Type() const override { return AssetType::BundleManifest; }
  // Every bundle name, in manifest order.
  std::vector<std::string> AllBundles() const;
  // The bundle's own list, as authored; empty for a bundle the manifest does not list.
  std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
  // Every bundle reachable through the dependency lists, each once, in manifest order (names no
  // entry lists come last, in discovery order). Cycles are harmless. The bundle itself is in its
  // own list only when it names itself directly, so a caller walking the lists still meets every
  // cycle that passes through another bundle.
  std::vector<std::string> GetAllDependencies(std::string_view bundle) const;
  const std::vector<BundleManifestEntry>& Entries() const { return bundles_; }
  void Unload() override;

 private:
  const BundleManifestEntry* Find(std::string_view bundle) const;

  std::vector<BundleManifestEntry> bundles_;
  StringMap<size_t> byName_;  // name -> index into bundles_
};

}  // namespace Engine
