#pragma once

#include "platform/engine/content/Asset.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// The built-in resources of the application package: a folder holding the index
// "resources.json" (the same asset list as a bundle's "bundle.json", with entries as paths
// relative to the folder) and the payload files. Assets are read on first load and kept.
// Thread-safe.
class Resources {
 public:
  // Sets the resources folder; an empty path means there are none. Assets loaded from the
  // previous folder stay usable, but their templates no longer resolve names.
  static void SetRoot(const std::string& path);
  static std::string Root();

  // The built-in asset of that name; null when there is none (no folder, no index, no such
  // name). A malformed index or payload throws ContentError naming the file and the entry.
  static std::shared_ptr<Asset> Load(std::string_view name);
  // The same, null also when the asset is not a T.
  template <class T>
  static std::shared_ptr<T> Load(std::string_view name) {
    return std::dynamic_pointer_cast<T>(Load(name));
  }
  // Names the index lists, in its order (empty when there is no folder or index).
  static std::vector<std::string> GetAllAssetNames();
};

}  // namespace Engine
