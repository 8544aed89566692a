#pragma once

#include "platform/engine/content/Asset.h"
#include "platform/engine/content/BundleRequest.h"
#include "platform/engine/content/ContentIndex.h"
#include "platform/engine/scene/EngineObject.h"
#include "platform/engine/content/StringMap.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// What the archive declares about one asset's payload (for tools and diagnostics).
struct BundleAssetInfo {
  std::string name;
  AssetType type = AssetType::Text;
  std::string entry;
  uint64_t size = 0;            // uncompressed bytes
  uint64_t compressedSize = 0;  // bytes in the archive
  bool deflated = false;        // false: stored as is
};

// An open content bundle: a zip archive with the index "bundle.json" and one entry per payload.
// Opening validates the archive and the index (entries must not share bytes of the archive, and
// their sizes must stay within the limits); each asset is parsed on first load and then kept,
// so loading it again returns the same object. Thread-safe: requests run on worker threads.
class ContentBundle : public EngineObject, public std::enable_shared_from_this<ContentBundle> {
 public:
  ContentBundle(const ContentBundle&) = delete;
  ContentBundle& operator=(const ContentBundle&) = delete;
  // Closing without Unload leaves the assets handed out loaded (as Unload(false)).
  ~ContentBundle() override;

  // Opens the bundle file at `path` (blocking). Null when it cannot be opened or fails
  // validation; the reason, naming the file and the entry at fault, goes to `error` if given.
  static std::shared_ptr<ContentBundle> LoadFromFile(const std::string& path, std::string* error = nullptr);
  // The same for an archive held in memory; `sourceName` stands for the file in error texts.
  static std::shared_ptr<ContentBundle> LoadFromMemory(std::string bytes, std::string sourceName,
                                                       std::string* error = nullptr);
  // Starts opening the file on a worker thread; poll the request each frame.
  static std::shared_ptr<BundleCreateRequest> LoadFromFileAsync(std::string path);

  // Largest sum of the uncompressed sizes of one bundle's entries; a bundle declaring more is not
  // opened. ContentLimits::kMaxBundleSize (512 MiB) until set. Any thread; applies to bundles
  // opened afterwards.
  static void SetMaxExpandedSize(uint64_t bytes);
  static uint64_t MaxExpandedSize();

  // The file (or source name) the bundle was opened from.
  const std::string& Path() const { return source_; }
  // Whether the bundle holds scenes; such a bundle hands out no assets.
  bool HoldsScenes() const { return holdsScenes_; }
  // False once Unload has run.
  bool IsOpen() const;

  // Asset names in index order.
  std::vector<std::string> GetAllAssetNames() const;
  // Asset names, types and declared payload sizes, in index order.
  std::vector<BundleAssetInfo> GetAssetInfos() const;

  // The asset of that name; null when there is none, the bundle holds scenes or is closed.
  // A payload that cannot be parsed throws ContentError (naming the file and the entry).
  std::shared_ptr<Asset> LoadAsset(std::string_view name);
  // The same, null also when the asset is not a T.
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view name) {
    return std::dynamic_pointer_cast<T>(LoadAsset(name));
  }
  // Every asset, in index order (empty for a scene bundle or a closed one); throws ContentError
  // on the first payload that cannot be parsed.
  std::vector<std::shared_ptr<Asset>> LoadAllAssets();
  // LoadAllAssets on a worker thread; a parse failure ends up in the request's error().
  std::shared_ptr<BundleAssetsRequest> LoadAllAssetsAsync();

  // Closes the archive. With `unloadAllLoadedObjects`, every asset it produced is unloaded too;
  // otherwise they stay usable. Calling it again does nothing.
  void Unload(bool unloadAllLoadedObjects);

 private:
  struct Archive;

  ContentBundle();
  static std::shared_ptr<ContentBundle> Open(std::unique_ptr<Archive> archive, std::string source, std::string* error);
  void ReadIndex();
  // The bytes of the entry at that path, or at that index of the archive's directory, checked
  // against its declared size and CRC-32.
  std::string ReadEntryLocked(std::string_view entry, uint64_t limit);
  std::string ReadEntryAtLocked(uint32_t index, uint64_t limit);
  // The same bytes without a copy where they lie in the resident archive as stored; otherwise
  // read or inflated into `out`, which the result then views.
  std::string_view EntryBytesLocked(uint32_t index, uint64_t limit, std::string& out);
  std::shared_ptr<Asset> LoadLocked(size_t index);

  std::string source_;
  bool holdsScenes_ = false;
  std::vector<AssetDescription> assets_;
  // Asset name (a view of assets_, which no longer changes once read) to its index.
  ContentIndex::NameIndex byName_;
  std::vector<uint32_t> assetEntries_;  // parallel to assets_: the directory index of its entry
  mutable std::mutex mutex_;  // guards archive_ and loaded_
  std::unique_ptr<Archive> archive_;
  std::vector<std::shared_ptr<Asset>> loaded_;  // parallel to assets_; null until loaded
};

}  // namespace Engine
