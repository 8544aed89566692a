/*
 * Serves built-in assets from one process-wide folder and keeps each loaded asset for later calls.
 * The static methods copy the pointer to the current folder under one mutex, then work under the
 * folder's own mutex, so a slow load does not hold up SetRoot. The folder reads its index on first
 * use, maps names to positions in it and caches assets at the same positions. Templates receive a
 * resolver that leads back to the folder they came from.
 */
#include "platform/engine/content/Resources.h"

#include "platform/engine/content/AssetReader.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentJson.h"
#include "platform/engine/content/ContentIndex.h"
#include "platform/engine/content/ContentLimits.h"
#include "platform/engine/scene/SceneObjectTemplate.h"
#include "platform/engine/content/StringMap.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

namespace Engine {

namespace {

namespace fs = std::filesystem;

// One resources folder: its index, read once, and the assets loaded from it.
class ResourceFolder : public std::enable_shared_from_this<ResourceFolder> {
 public:
  explicit ResourceFolder(std::string root) : root_(std::move(root)) {}

  const std::string& Root() const { return root_; }

  // Holds the lock through the whole read, so two threads asking for one name get the same object.
  // The mutex is not recursive: the resolver set below calls Load again and must not run on this
  // thread before Load returns.
  std::shared_ptr<Asset> Load(std::string_view name) {
    std::lock_guard lock(mutex_);
    const ContentIndex& index = Index();
    auto it = byName_.find(name);
    if (it == byName_.end()) return nullptr;
    // A load that throws leaves its slot null, so the next call tries again.
    if (loaded_[it->second]) return loaded_[it->second];
    const AssetDescription& description = index.assets[it->second];
    // Captures a bare `this`, so it must not outlive the folder.
    EntryReader readEntry = [this](std::string_view entry) { return ReadFile(entry, ContentLimits::kMaxEntrySize); };
    std::shared_ptr<Asset> asset =
        AssetReader::Read(description, ReadFile(description.entry, ContentLimits::kMaxEntrySize), readEntry, root_);
    if (auto* tmpl = dynamic_cast<SceneObjectTemplate*>(asset.get())) {
      // The folder keeps the template in `loaded_`, so a strong pointer here would form a cycle
      // and neither would ever be freed. Once the folder is gone the resolver gives null.
      tmpl->resolver = [weak = weak_from_this()](std::string_view other) -> std::shared_ptr<Asset> {
        auto folder = weak.lock();
        return folder ? folder->Load(other) : nullptr;
      };
    }
    loaded_[it->second] = asset;
    return asset;
  }

  std::vector<std::string> Names() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& asset : Index().assets) names.push_back(asset.name);
    return names;
  }

 private:
  // Reads the index on first use; a folder without one holds no assets. A malformed index is
  // reported on every call, so a fixed file is picked up without a restart.
  const ContentIndex& Index() {
    if (index_) return *index_;
    const fs::path file = fs::path(root_) / ContentIndex::kResourcesIndexFile;
    std::error_code ec;
    if (!fs::exists(file, ec)) {
      // The empty index is remembered: an index file added later is seen only after SetRoot
      // creates a new folder object.
      index_.emplace();
      return *index_;
    }
    ContentIndex index = ContentIndex::Parse(ReadFile(ContentIndex::kResourcesIndexFile, ContentLimits::kMaxIndexSize),
                                             root_ + "/resources.json", false);
    // Every file is checked before any member changes, so a throw leaves `index_` unset and the
    // next call starts afresh.
    for (const auto& asset : index.assets) {
      if (!fs::is_regular_file(fs::path(root_) / asset.entry, ec)) {
        throw ContentError(root_ + "/resources.json: asset " + ContentJson::Quote(asset.name) + " names the missing file " +
                           ContentJson::Quote(asset.entry));
      }
    }
    // The position in the asset list is the common key of `byName_` and `loaded_`, so neither may
    // be reordered alone.
    for (size_t i = 0; i < index.assets.size(); ++i) byName_.emplace(index.assets[i].name, i);
    loaded_.resize(index.assets.size());
    index_ = std::move(index);
    return *index_;
  }

  std::string ReadFile(std::string_view entry, uint64_t limit) const {
    const std::string where = root_ + ": entry " + ContentJson::Quote(entry);
    if (auto why = ContentIndex::CheckEntryPath(entry); !why.empty()) throw ContentError(where + ": " + why);
    const fs::path file = fs::path(root_) / fs::path(std::string(entry));
    std::error_code ec;
    // The size is taken first, so the limit applies before the buffer is allocated.
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) throw ContentError(where + ": cannot read: " + ec.message());
    if (size > limit) {
      throw ContentError(where + ": size " + std::to_string(size) + " exceeds the limit of " + std::to_string(limit) +
                         " bytes");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ContentError(where + ": cannot open");
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // A short read would otherwise leave zero bytes at the end of the buffer.
    if (static_cast<uintmax_t>(in.gcount()) != size) throw ContentError(where + ": the file shrank while being read");
    // A file that grew since its size was taken is refused rather than cut.
    if (in.peek() != std::ifstream::traits_type::eof()) throw ContentError(where + ": the file grew while being read");
    return bytes;
  }

  const std::string root_;
  std::mutex mutex_;
  std::optional<ContentIndex> index_;
  StringMap<size_t> byName_;
  std::vector<std::shared_ptr<Asset>> loaded_;
};

// Guards only the pointer below, not the folder's contents.
std::mutex currentMutex;
std::shared_ptr<ResourceFolder> current;

// The returned copy keeps the folder alive for the caller, even if SetRoot replaces it meanwhile.
std::shared_ptr<ResourceFolder> Current() {
  std::lock_guard lock(currentMutex);
  return current;
}

}  // namespace

void Resources::SetRoot(const std::string& path) {
  auto folder = path.empty() ? nullptr : std::make_shared<ResourceFolder>(path);
  std::lock_guard lock(currentMutex);
  // `folder` now holds the previous folder. It was declared before the lock, so it is released
  // after the mutex is unlocked and its assets are not freed under the lock.
  current.swap(folder);
}

std::string Resources::Root() {
  auto folder = Current();
  return folder ? folder->Root() : std::string();
}

std::shared_ptr<Asset> Resources::Load(std::string_view name) {
  auto folder = Current();
  return folder ? folder->Load(name) : nullptr;
}

std::vector<std::string> Resources::GetAllAssetNames() {
  auto folder = Current();
  return folder ? folder->Names() : std::vector<std::string>{};
}

}  // namespace Engine
