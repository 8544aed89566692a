#pragma once

#include "platform/engine/content/Asset.h"
#include "platform/engine/content/AudioClip.h"
#include "platform/engine/content/BundleManifestAsset.h"
#include "platform/engine/content/ContentIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace Engine {

// How an entry is kept in a bundle archive.
enum class EntryCompression { Deflate, Store };

// Builds content: a bundle archive or a built-in resources folder from assets added one by one,
// the manifest payload, and "Version.txt" over a content folder. Every failure throws
// ContentError naming the file or asset at fault; files are written to a temporary name and
// renamed into place, so a failed write leaves no partial file.
class ContentWriter {
 public:
  ContentWriter() = default;
  // `bundleName` goes into the index; WriteBundle uses the file name when it is empty.
  explicit ContentWriter(std::string bundleName) { index_.name = std::move(bundleName); }

  void SetName(std::string name) { index_.name = std::move(name); }
  const std::string& Name() const { return index_.name; }
  void SetHoldsScenes(bool holdsScenes) { index_.holdsScenes = holdsScenes; }
  // Compression of assets added without their own choice (Deflate unless set).
  void SetDefaultCompression(EntryCompression compression) { defaultCompression_ = compression; }

  // Adds an asset; its payload goes to the entry "assets/<name>". The name must be valid
  // (ContentIndex::CheckAssetName) and differ from every other one, letter case ignored.
  void AddAsset(std::string name, AssetType type, std::string payload,
                std::optional<EntryCompression> compression = std::nullopt);
  // Adds an audio clip: metadata as its payload and, when `data` is not empty, the data at the
  // entry "data/<name>".
  void AddAudioClip(std::string name, const AudioClipInfo& info, std::string data = {},
                    std::optional<EntryCompression> compression = std::nullopt);
  // Adds skeleton data with the name of its atlas asset (may be empty).
  void AddSkeletonData(std::string name, std::string bytes, std::string atlasName,
                       std::optional<EntryCompression> compression = std::nullopt);
  size_t AssetCount() const { return index_.assets.size(); }

  // Writes the bundle archive (index "bundle.json" first, then the entries in order). The same
  // assets written twice on one machine give the same bytes.
  void WriteBundle(const std::string& path) const;
  // Writes "resources.json" and the payload files below `dir` (created when missing; other
  // files there are left alone).
  void WriteResourcesFolder(const std::string& dir) const;

  // The manifest payload for these bundles, in this order. Names must be unique and non-empty,
  // every dependency must be one of the bundles, and the lists must have no cycle.
  static std::string ManifestPayload(const std::vector<BundleManifestEntry>& bundles);
  // Writes "Version.txt" into `contentDir`: every other regular file below it (names relative,
  // "/"-separated, sorted) with its MD5 (32 lower-case hex digits) and size in bytes.
  static void WriteVersionFile(const std::string& contentDir, int32_t version = 0);
  // MD5 of a file's bytes as 32 lower-case hex digits.
  static std::string FileMD5(const std::string& path);

 private:
  struct Entry {
    std::string path;
    std::string bytes;
    EntryCompression compression;
  };

  void Add(AssetDescription asset, std::string payload, std::optional<EntryCompression> compression);
  std::string Label() const;

  ContentIndex index_;
  std::vector<Entry> entries_;
  std::unordered_set<std::string> foldedNames_;
  EntryCompression defaultCompression_ = EntryCompression::Deflate;
};

}  // namespace Engine
