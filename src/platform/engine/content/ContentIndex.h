#pragma once

#include "platform/engine/content/Asset.h"
#include "platform/engine/content/StringMap.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// One asset as an index lists it: its name, its type and the entry (a zip entry of a bundle, a
// file below the resources root) that holds its payload.
struct AssetDescription {
  std::string name;
  AssetType type = AssetType::Text;
  std::string entry;
  // Skeleton data only: name of the atlas asset beside it; empty when there is none.
  std::string atlas;
};

// The asset list of a bundle ("bundle.json") or of the built-in resources ("resources.json"):
// the one place that reads and writes that layout.
struct ContentIndex {
  // Asset name (a view of the index's own `assets[i].name`) to its position in `assets`.
  using NameIndex = boost::unordered_flat_map<std::string_view, size_t, StringHash, std::equal_to<>>;

  static constexpr int kFormat = 1;
  static constexpr std::string_view kBundleIndexEntry = "bundle.json";
  static constexpr std::string_view kResourcesIndexFile = "resources.json";

  std::string name;
  bool holdsScenes = false;
  std::vector<AssetDescription> assets;

  // Reads and validates an index (format, types, names unique, entry paths safe). `source` names
  // the index in error texts; a bundle index must carry a name, a resources index need not.
  // When `byName` is given it receives the name lookup built for the duplicate check; its views
  // stay valid while the returned `assets` vector is neither copied nor resized (moving it is fine).
  static ContentIndex Parse(std::string_view json, const std::string& source, bool requireName,
                            NameIndex* byName = nullptr);
  // The index as JSON text, in the layout Parse reads.
  std::string ToJson() const;

  // Why `path` is not a safe relative entry path ("" when it is): it must be non-empty, relative,
  // made of non-empty segments other than "." and "..", without backslash or NUL.
  static std::string CheckEntryPath(std::string_view path);
  // Why `name` is not a valid asset name ("" when it is): non-empty, at most
  // ContentLimits::kMaxNameLength bytes, no "/", backslash or NUL, not "." or "..".
  static std::string CheckAssetName(std::string_view name);
};

}  // namespace Engine
