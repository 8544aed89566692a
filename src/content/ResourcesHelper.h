#pragma once

#include "platform/engine/content/Asset.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace OrvModel {

// Weight per bundle name, remembering the order in which names were first entered.
struct DependencyWeights {
  std::vector<std::pair<std::string, int>> entries;
  std::unordered_map<std::string, size_t> index;

  // The weight slot of `name`, entered with 0 when new.
  int& At(const std::string& name);
};

// Dependency order of bundles from the bundle manifest, and built-in resource lookups.
class ResourcesHelper {
 public:
  // Every direct and indirect dependency of `name`, in manifest order; empty without a manifest.
  static std::vector<std::string> GetDependencies(const std::string& name);
  // `name` and all its dependencies, each once, dependencies before the bundles needing them.
  // Throws Exception naming both bundles on a dependency cycle.
  static std::vector<std::string> GetSortedDependencies(const std::string& name);
  // The recursive step of GetSortedDependencies: weighs `name` and the chain `parents` above it.
  static void CollectDependencies(std::vector<std::string>& parents, const std::string& name,
                                  DependencyWeights& weights);
  // GetSortedDependencies shared from a cache kept per manifest object: the order only depends on
  // the manifest, and computing it walks the manifest once per visit. Failures are not cached.
  static std::shared_ptr<const std::vector<std::string>> GetSortedDependenciesCached(const std::string& name);
  // The built-in resource of that name, or null.
  static std::shared_ptr<Engine::Asset> Load(std::string_view path);
};

}  // namespace OrvModel
