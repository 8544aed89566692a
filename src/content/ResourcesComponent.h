#pragma once

#include "content/ABInfo.h"
#include "content/AssetKeyTable.h"
#include "core/Component.h"
#include "core/Object.h"
#include "core/QueueDictionary.h"
#include "core/SystemKinds.h"
#include "core/Task.h"
#include "platform/engine/content/Asset.h"
#include "platform/engine/content/BundleManifestAsset.h"
#include "platform/engine/content/ContentBundle.h"
#include "platform/engine/content/StringMap.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace OrvModel {

// Map from string keys searchable with std::string_view, so that lookups build no string; keys
// compare exactly, and short ones hash and compare a word at a time.
template <class V>
using StringKeyMap = boost::unordered_flat_map<std::string, V, NameHash, NameEqual>;

// Opens and closes content bundles: dependencies first, counted references, up to 10 released
// bundles kept open for reuse, and every asset cached by "bundle/asset" as soon as a bundle opens.
// Main thread only.
class ResourcesComponent : public Component {
 public:
  // How many released bundles stay open; one more evicts the oldest.
  static constexpr int32_t ReleasedCapacity = 10;

  // Opens `name` (lower-cased) and its dependencies, dependencies first, or adds a reference.
  void LoadBundle(const std::string& name);
  // The same as an awaitable; one bundle at a time, in the same order as LoadBundle.
  Task<> LoadBundleAsync(std::string name);
  // Opens one bundle without dependencies, or adds a reference; `name` is taken as given.
  void LoadOneBundle(const std::string& name);
  // The same as an awaitable.
  Task<> LoadOneBundleAsync(std::string name);
  // Releases one reference on `name` and on each of its dependencies.
  void UnloadBundle(const std::string& name);
  // Releases one reference on one bundle; at 0 it moves to the released list.
  void UnloadOneBundle(const std::string& name);
  // The cached asset `assetName` of `bundleName` (letter case ignored); throws when absent.
  std::shared_ptr<Engine::Asset> GetAsset(std::string_view bundleName, std::string_view assetName) const;
  // Whether `name`, as given, is a bundle in use (released ones do not count).
  bool HasBundles(const std::string& name) const;
  // Reloads every asset of an open bundle in use that holds no scenes, overwriting the cache.
  void UpdateResourceCache(const std::string& name);
  // One "name:count" line per bundle in use, in name order.
  std::string DebugString() const;
  // Closes every bundle and empties the tables. Disposing twice does nothing.
  void Dispose() override;

  // The asset key of an asset: bundle name, "/" and asset name, lower-cased.
  static std::string AssetKey(std::string_view bundleName, std::string_view assetName);
  // Throws ArgumentException when a bundle name could leave the bundle folders (absolute, "..",
  // backslash, drive prefix, NUL) or is empty.
  static void CheckBundleName(const std::string& name);

  // The bundle manifest used for dependency lookups; set by the start-up content step.
  static std::shared_ptr<Engine::BundleManifestAsset> BundleManifestObject;
  // The component added to the root scene, set when it wakes.
  static ResourcesComponent* Instance;

  // Asset key to asset; the owning bundle closes the asset. Also searchable by AssetKeyParts.
  AssetKeyTable<std::shared_ptr<Engine::Asset>> resourceCache;
  // Open bundles in use (RefCount at least 1).
  StringKeyMap<Ref<ABInfo>> bundles;
  // Released bundles still open (RefCount 0), oldest release first.
  QueueDictionary<std::string, Ref<ABInfo>> cacheDictionary;

 private:
  // GetAsset for names longer than FoldedName::MaxSize and after a miss: the lookup by parts,
  // then the built key for an asset name holding "/", else the failure.
  [[gnu::noinline]] std::shared_ptr<Engine::Asset> GetAssetSlow(std::string_view bundleName,
                                                                std::string_view assetName) const;
  // Steps shared by the blocking and the awaitable loads.
  bool TryReuse(const std::string& name);
  // LoadOneBundle for a name already checked.
  void LoadCheckedBundle(const std::string& name);
  // Checks every name of a sorted dependency list, once per list: the cached lists never change.
  void CheckNames(const std::shared_ptr<const std::vector<std::string>>& sorted);

  // Sorted lists whose names were checked, held so that no other list can take their address.
  std::vector<std::shared_ptr<const std::vector<std::string>>> checkedLists_;
  void LoadXui(const std::string& name);
  static std::string BundlePath(const std::string& name);
  void CacheAssets(const std::string& name, const std::vector<std::shared_ptr<Engine::Asset>>& assets);
  void DropCacheEntries(const std::string& name);
};

// Sets Instance when the component wakes.
class ResourcesComponentAwakeSystem : public AwakeSystem<ResourcesComponent> {
 public:
  void Awake(ResourcesComponent* self) override { ResourcesComponent::Instance = self; }
};

}  // namespace OrvModel
