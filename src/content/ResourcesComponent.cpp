#include "content/ResourcesComponent.h"

#include "content/AssetsBundleLoaderAsync.h"
#include "content/AssetsLoaderAsync.h"
#include "content/PathHelper.h"
#include "content/ResourcesHelper.h"
#include "core/ComponentFactory.h"
#include "core/Define.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "platform/engine/content/ContentError.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace OrvModel {

namespace {

constexpr std::string_view XuiBundle = "xui.bndl";

// Whether an ASCII capital occurs, eight bytes at a time (it runs for every bundle of every
// release): a word holds one exactly when folding it changes it.
bool HasUpper(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  const auto changes = [](uint64_t word) { return AssetKeyHash::Fold(word) ^ word; };
  if (n < 8) return changes(AssetKeyHash::Load(p, n)) != 0;
  uint64_t differ = 0;
  for (std::size_t i = 0; i + 8 < n; i += 8) differ |= changes(AssetKeyHash::Load8(p + i));
  return (differ | changes(AssetKeyHash::Load8(p + n - 8))) != 0;
}

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The bundle named so could not be opened: one log line with the engine's reason (a missing or
// refused file is no programming error, so no stack trace), and the failure with the reason as
// its inner cause.
Exception BundleNotFound(const std::string& name, const std::string& reason) {
  const std::string message = "assets bundle not found: " + name;
  Log::Error(reason.empty() ? message : message + ": " + reason);
  std::exception_ptr inner = reason.empty() ? nullptr : std::make_exception_ptr(std::runtime_error(reason));
  return Exception(message, inner);
}

}  // namespace

std::shared_ptr<Engine::BundleManifestAsset> ResourcesComponent::BundleManifestObject;
ResourcesComponent* ResourcesComponent::Instance = nullptr;

std::string ResourcesComponent::AssetKey(std::string_view bundleName, std::string_view assetName) {
  std::string key;
  key.reserve(bundleName.size() + 1 + assetName.size());
  key.append(bundleName).append("/").append(assetName);
  return ToLower(key);
}

void ResourcesComponent::CheckBundleName(const std::string& name) {
  const auto refuse = [&name](const char* why) {
    std::string shown = name;
    for (char& c : shown) {
      if (c == '\0') c = '?';
    }
    throw ArgumentException("invalid bundle name \"" + shown + "\": " + why);
  };
  if (name.empty()) refuse("empty");
  // One pass over the name: it runs for every bundle of every load.
  bool nul = false;
  bool backslash = false;
  bool dotDot = false;
  size_t segmentStart = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : '/';
    nul |= c == '\0';
    backslash |= c == '\\';
    if (c == '/') {
      dotDot |= i - segmentStart == 2 && name[segmentStart] == '.' && name[segmentStart + 1] == '.';
      segmentStart = i + 1;
    }
  }
  if (nul) refuse("contains NUL");
  if (backslash) refuse("contains a backslash");
  if (name.front() == '/') refuse("absolute path");
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
    refuse("drive prefix");
  }
  if (dotDot) refuse("contains a \"..\" segment");
}

bool ResourcesComponent::TryReuse(const std::string& name) {
  if (auto it = bundles.find(name); it != bundles.end()) {
    ++it->second->RefCount;
    return true;
  }
  if (cacheDictionary.ContainsKey(name)) {
    Ref<ABInfo> info = cacheDictionary[name];
    ++info->RefCount;
    bundles[name] = info;
    cacheDictionary.Remove(name);
    return true;
  }
  return false;
}

void ResourcesComponent::LoadXui(const std::string& name) {
  // The UI toolkit's package comes from the built-in resources, never from a bundle file.
  auto xui = ResourcesHelper::Load("XUI");
  if (xui != nullptr) resourceCache[AssetKey(name, "xui")] = std::move(xui);
  bundles[name] = MakeRef<ABInfo>(name, nullptr);
  Log::Info("加载XUI完成");
}

std::string ResourcesComponent::BundlePath(const std::string& name) {
  std::string path = Join(PathHelper::AppHotfixResPath(), name);
  std::error_code error;
  if (Define::IsColdUpdate || !std::filesystem::is_regular_file(path, error)) {
    path = Join(PathHelper::AppResPath(), name);
  }
  return path;
}

void ResourcesComponent::CacheAssets(const std::string& name,
                                     const std::vector<std::shared_ptr<Engine::Asset>>& assets) {
  for (const auto& asset : assets) {
    if (asset != nullptr) resourceCache[AssetKey(name, asset->Name())] = asset;
  }
}

void ResourcesComponent::DropCacheEntries(const std::string& name) {
  // A record still in use under this name (the "xui.bndl" duplicate) keeps its entries.
  if (bundles.contains(name)) return;
  const std::string prefix = name + "/";
  boost::unordered::erase_if(resourceCache, [&prefix](const auto& entry) { return entry.first.starts_with(prefix); });
}

void ResourcesComponent::LoadOneBundle(const std::string& name) {
  CheckBundleName(name);
  LoadCheckedBundle(name);
}

void ResourcesComponent::LoadCheckedBundle(const std::string& name) {
  if (name != XuiBundle && TryReuse(name)) return;
  if (name == XuiBundle) {
    LoadXui(name);
    return;
  }
  std::string reason;
  auto bundle = Engine::ContentBundle::LoadFromFile(BundlePath(name), &reason);
  if (bundle == nullptr) throw BundleNotFound(name, reason);
  if (!bundle->HoldsScenes()) {
    try {
      CacheAssets(name, bundle->LoadAllAssets());
    } catch (const Engine::ContentError& e) {
      // A payload the engine refused: one line naming the bundle and why.
      Log::Error("cannot load the assets of " + name + ": " + e.what());
      bundle->Unload(true);
      DropCacheEntries(name);
      throw;
    } catch (...) {
      // Entries cached before the failure refer to assets closed with the bundle.
      bundle->Unload(true);
      DropCacheEntries(name);
      throw;
    }
  }
  bundles[name] = MakeRef<ABInfo>(name, std::move(bundle));
  Log::Info("同步加载完成：" + name);
}

void ResourcesComponent::CheckNames(const std::shared_ptr<const std::vector<std::string>>& sorted) {
  for (const auto& checked : checkedLists_) {
    if (checked == sorted) return;
  }
  for (const auto& dependency : *sorted) {
    if (!dependency.empty()) CheckBundleName(dependency);
  }
  constexpr std::size_t kCheckedLists = 16;
  if (checkedLists_.size() >= kCheckedLists) checkedLists_.erase(checkedLists_.begin());
  checkedLists_.push_back(sorted);
}

void ResourcesComponent::LoadBundle(const std::string& name) {
  const auto sorted = ResourcesHelper::GetSortedDependenciesCached(ToLower(name));
  CheckNames(sorted);
  for (const auto& dependency : *sorted) {
    if (!dependency.empty()) LoadCheckedBundle(dependency);
  }
}

Task<> ResourcesComponent::LoadOneBundleAsync(std::string name) {
  CheckBundleName(name);
  if (TryReuse(name)) co_return;
  if (name == XuiBundle) {
    LoadXui(name);
    co_return;
  }
  const std::string path = BundlePath(name);
  // This component may be disposed (and even reused by the pool) while the load is pending.
  const int64_t id = InstanceId();
  std::shared_ptr<Engine::ContentBundle> bundle;
  std::string reason;
  {
    auto* loader = ComponentFactory::CreateWithParent<AssetsBundleLoaderAsync>(this);
    try {
      bundle = co_await loader->LoadAsync(path);
      if (bundle == nullptr && loader->request != nullptr) reason = loader->request->error();
    } catch (...) {
      loader->Dispose();
      throw;
    }
    loader->Dispose();
  }
  if (bundle == nullptr) throw BundleNotFound(name, reason);
  std::vector<std::shared_ptr<Engine::Asset>> assets;
  if (!bundle->HoldsScenes()) {
    auto* loader = ComponentFactory::CreateWithParent<AssetsLoaderAsync>(this, bundle);
    try {
      assets = co_await loader->LoadAllAssetsAsync();
    } catch (const std::exception& e) {
      // Mostly a payload the engine refused: one line naming the bundle and why.
      Log::Error("cannot load the assets of " + name + ": " + e.what());
      loader->Dispose();
      bundle->Unload(true);
      throw;
    } catch (...) {
      loader->Dispose();
      bundle->Unload(true);
      throw;
    }
    loader->Dispose();
  }
  if (InstanceId() != id) {
    bundle->Unload(true);
    throw InvalidOperationException("ResourcesComponent was disposed while loading " + name);
  }
  // An overlapping load of the same name finished first: keep its record and count this load
  // on it, instead of replacing it and losing its reference.
  if (TryReuse(name)) {
    bundle->Unload(true);
    co_return;
  }
  CacheAssets(name, assets);
  bundles[name] = MakeRef<ABInfo>(name, std::move(bundle));
  Log::Info("异步加载完成：" + name);
}

Task<> ResourcesComponent::LoadBundleAsync(std::string name) {
  const auto sorted = ResourcesHelper::GetSortedDependenciesCached(ToLower(name));
  CheckNames(sorted);
  for (const auto& dependency : *sorted) {
    if (!dependency.empty()) co_await LoadOneBundleAsync(dependency);
  }
}

void ResourcesComponent::UnloadOneBundle(const std::string& name) {
  // Names from the sorted lists are lower case already: skip the copy for them.
  const std::string folded = HasUpper(name) ? ToLower(name) : std::string();
  const std::string& lower = folded.empty() ? name : folded;
  auto it = bundles.find(lower);
  if (it == bundles.end()) throw Exception("not found contentBundle: " + lower);
  if (--it->second->RefCount > 0) return;
  Ref<ABInfo> info = std::move(it->second);
  bundles.erase(it);
  if (cacheDictionary.ContainsKey(lower)) {
    // A blocking "xui.bndl" load beside a released record: the newer release replaces the older.
    Ref<ABInfo> older = cacheDictionary[lower];
    cacheDictionary.Remove(lower);
    older->Dispose();
  }
  cacheDictionary.Enqueue(lower, info);
  if (cacheDictionary.Count() > ReleasedCapacity) {
    Ref<ABInfo> oldest = cacheDictionary.FirstValue();
    cacheDictionary.Dequeue();
    oldest->Dispose();
    // Closed assets must not be handed out again.
    DropCacheEntries(oldest->Name);
  }
}

void ResourcesComponent::UnloadBundle(const std::string& name) {
  const auto sorted = ResourcesHelper::GetSortedDependenciesCached(ToLower(name));
  for (const auto& dependency : *sorted) UnloadOneBundle(dependency);
}

std::shared_ptr<Engine::Asset> ResourcesComponent::GetAsset(std::string_view bundleName,
                                                            std::string_view assetName) const {
  // Lookups are hot: the two names are folded to lower case once, a word at a time, and hashed
  // and compared as those words, without building the key. Longer names and misses go out of line.
  if (bundleName.size() > FoldedName::MaxSize || assetName.size() > FoldedName::MaxSize) {
    return GetAssetSlow(bundleName, assetName);
  }
  auto it = resourceCache.find(FoldedAssetKey{AssetKeyHash::FoldName(bundleName), AssetKeyHash::FoldName(assetName)});
  if (it != resourceCache.end() && it->second != nullptr) return it->second;
  return GetAssetSlow(bundleName, assetName);
}

std::shared_ptr<Engine::Asset> ResourcesComponent::GetAssetSlow(std::string_view bundleName,
                                                                std::string_view assetName) const {
  // An asset name with "/" (none is valid) is split differently in the stored key, so a miss
  // tries the built key before failing.
  auto it = resourceCache.find(AssetKeyParts{bundleName, assetName});
  if (it == resourceCache.end() && assetName.find('/') != std::string_view::npos) {
    it = resourceCache.find(std::string_view(AssetKey(bundleName, assetName)));
  }
  if (it == resourceCache.end() || it->second == nullptr) {
    throw Exception("not found asset: " + AssetKey(bundleName, assetName));
  }
  return it->second;
}

bool ResourcesComponent::HasBundles(const std::string& name) const { return bundles.contains(name); }

void ResourcesComponent::UpdateResourceCache(const std::string& name) {
  const std::string lower = ToLower(name);
  auto it = bundles.find(lower);
  if (it == bundles.end()) return;
  const auto& bundle = it->second->Bundle;
  if (bundle == nullptr || bundle->HoldsScenes()) return;
  CacheAssets(lower, bundle->LoadAllAssets());
}

std::string ResourcesComponent::DebugString() const {
  // The table has no order of its own: name order keeps the text stable.
  std::vector<std::pair<std::string_view, int32_t>> lines;
  lines.reserve(bundles.size());
  for (const auto& [name, info] : bundles) lines.emplace_back(name, info->RefCount);
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& [name, count] : lines) {
    text.append(name).append(":").append(std::to_string(count)).append("\n");
  }
  return text;
}

void ResourcesComponent::Dispose() {
  if (IsDisposed()) return;
  Component::Dispose();
  if (Instance == this) Instance = nullptr;
  for (auto& [name, info] : bundles) {
    if (info->Bundle != nullptr) info->Bundle->Unload(true);
  }
  while (cacheDictionary.Count() > 0) {
    auto& info = cacheDictionary.FirstValue();
    if (info->Bundle != nullptr) info->Bundle->Unload(true);
    cacheDictionary.Dequeue();
  }
  bundles.clear();
  cacheDictionary.Clear();
  resourceCache.clear();
  checkedLists_.clear();
}

}  // namespace OrvModel
