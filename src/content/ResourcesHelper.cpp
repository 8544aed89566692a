#include "content/ResourcesHelper.h"

#include "content/ResourcesComponent.h"
#include "core/Define.h"
#include "core/Exception.h"
#include "platform/engine/content/Resources.h"

#include <algorithm>

namespace OrvModel {

int& DependencyWeights::At(const std::string& name) {
  auto [it, added] = index.try_emplace(name, entries.size());
  if (added) entries.emplace_back(name, 0);
  return entries[it->second].second;
}

std::vector<std::string> ResourcesHelper::GetDependencies(const std::string& name) {
  if constexpr (!Define::IsAsync) {
    return {};
  }
  // Before the start-up step has kept the manifest every bundle stands alone.
  const auto& manifest = ResourcesComponent::BundleManifestObject;
  if (manifest == nullptr) return {};
  return manifest->GetAllDependencies(name);
}

namespace {

// Sorted dependency lists computed for one manifest object, which the cache keeps alive so that
// a new manifest can never be mistaken for the old one.
struct SortedCache {
  std::shared_ptr<Engine::BundleManifestAsset> manifest;
  std::unordered_map<std::string, std::shared_ptr<const std::vector<std::string>>> sorted;
};

SortedCache& Cache() {
  static SortedCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const std::vector<std::string>> ResourcesHelper::GetSortedDependenciesCached(const std::string& name) {
  const auto& manifest = ResourcesComponent::BundleManifestObject;
  // Without a loaded manifest the answer is cheap (the bundle alone) and nothing is cached.
  if (!Define::IsAsync || manifest == nullptr || !manifest->IsLoaded()) {
    return std::make_shared<const std::vector<std::string>>(GetSortedDependencies(name));
  }
  SortedCache& cache = Cache();
  if (cache.manifest != manifest) {
    cache.sorted.clear();
    cache.manifest = manifest;
  }
  if (auto it = cache.sorted.find(name); it != cache.sorted.end()) return it->second;
  auto sorted = std::make_shared<const std::vector<std::string>>(GetSortedDependencies(name));
  cache.sorted.emplace(name, sorted);
  return sorted;
}

std::vector<std::string> ResourcesHelper::GetSortedDependencies(const std::string& name) {
  DependencyWeights weights;
  std::vector<std::string> parents;
  CollectDependencies(parents, name, weights);
  // A stable sort keeps equal weights in depth-first order of first visits.
  std::stable_sort(weights.entries.begin(), weights.entries.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<std::string> sorted;
  sorted.reserve(weights.entries.size());
  for (auto& entry : weights.entries) sorted.push_back(std::move(entry.first));
  return sorted;
}

void ResourcesHelper::CollectDependencies(std::vector<std::string>& parents, const std::string& name,
                                          DependencyWeights& weights) {
  parents.push_back(name);
  const std::vector<std::string> dependencies = GetDependencies(name);
  const int count = static_cast<int>(dependencies.size());
  for (const std::string& parent : parents) weights.At(parent) += count;
  for (const std::string& dependency : dependencies) {
    if (std::find(parents.begin(), parents.end(), dependency) != parents.end()) {
      parents.pop_back();
      throw Exception("包有循环依赖，请重新标记: " + name + " " + dependency);
    }
    CollectDependencies(parents, dependency, weights);
  }
  parents.pop_back();
}

std::shared_ptr<Engine::Asset> ResourcesHelper::Load(std::string_view path) { return Engine::Resources::Load(path); }

}  // namespace OrvModel
