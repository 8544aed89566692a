/*
 * Answers dependency questions from the manifest's entries, using a name index built once in the
 * constructor. Direct lists are copied out as authored, while indirect ones are walked afresh on
 * each call. Unload empties both the entries and the index, after which lookups find nothing.
 */
#include "platform/engine/content/BundleManifestAsset.h"

#include <unordered_set>

namespace Engine {

BundleManifestAsset::BundleManifestAsset(std::string name, std::vector<BundleManifestEntry> bundles)
    : Asset(std::move(name)), bundles_(std::move(bundles)) {
  byName_.reserve(bundles_.size());
  for (size_t i = 0; i < bundles_.size(); ++i) byName_.emplace(bundles_[i].name, i);
}

const BundleManifestEntry* BundleManifestAsset::Find(std::string_view bundle) const {
  auto it = byName_.find(bundle);
  return it == byName_.end() ? nullptr : &bundles_[it->second];
}

std::vector<std::string> BundleManifestAsset::AllBundles() const {
  std::vector<std::string> names;
  names.reserve(bundles_.size());
  for (const auto& entry : bundles_) names.push_back(entry.name);
  return names;
}

std::vector<std::string> BundleManifestAsset::GetDirectDependencies(std::string_view bundle) const {
  const auto* entry = Find(bundle);
  return entry ? entry->dependencies : std::vector<std::string>{};
}

// For example, with A needing B, and B needing A and C, asking for A gives B and C: the way back
// to A is skipped. Had A listed itself, A would be included too.
std::vector<std::string> BundleManifestAsset::GetAllDependencies(std::string_view bundle) const {
  const auto* start = Find(bundle);
  if (!start) return {};
  // Breadth-first walk over the direct lists; `discovered` remembers first-reach order for names
  // the manifest does not list.
  std::unordered_set<std::string_view> reached;
  std::vector<std::string_view> discovered;
  std::vector<std::string_view> work;
  bool listsItself = false;
  for (const auto& dep : start->dependencies) {
    if (dep == bundle) listsItself = true;
    else work.push_back(dep);
  }
  // Walks by index, with `name` copied out, because push_back may reallocate `work` during the
  // loop.
  for (size_t next = 0; next < work.size(); ++next) {
    const std::string_view name = work[next];
    // A name can be queued twice before its first visit, so duplicates are dropped here; this also
    // ends cycles.
    if (!reached.insert(name).second) continue;
    discovered.push_back(name);
    if (const auto* entry = Find(name)) {
      for (const auto& dep : entry->dependencies) {
        if (dep != bundle && !reached.count(dep)) work.push_back(dep);
      }
    }
  }
  if (listsItself) reached.insert(bundle);

  std::vector<std::string> all;
  for (const auto& entry : bundles_) {
    if (reached.count(entry.name)) all.push_back(entry.name);
  }
  for (std::string_view name : discovered) {
    if (!Find(name)) all.emplace_back(name);
  }
  return all;
}

void BundleManifestAsset::Unload() {
  Asset::Unload();
  // The index goes along with the entries, since its positions would otherwise point past the
  // emptied vector.
  byName_.clear();
  bundles_.clear();
}

}  // namespace Engine
