#include "platform/engine/content/ContentBundle.h"

#include "platform/engine/content/AssetReader.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentJson.h"
#include "platform/engine/content/ContentLimits.h"
#include "platform/engine/content/TextAsset.h"
#include "platform/engine/content/ZipLayout.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace Engine {

namespace {

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kEncryptedFlag = 0x0001;

// A deflate stream expands its input at most about 1032 times; an entry declaring more than that
// gets a buffer only as large as its stream could fill, so that a lying header costs no more
// memory than the bytes it delivers.
constexpr uint64_t kMaxInflateRatio = 1032;

// Archives read whole into memory at open, when their entries are small on average: one read
// instead of one per entry. Larger entries are read straight into their payloads.
constexpr uint64_t kMaxResidentArchive = uint64_t{64} << 20;
constexpr uint64_t kMaxResidentAverageEntry = uint64_t{64} << 10;

std::atomic<uint64_t> maxExpandedSize{ContentLimits::kMaxBundleSize};

bool PReadAll(int fd, uint64_t offset, char* out, size_t length) {
  while (length > 0) {
    const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    length -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

uint16_t Le16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}

}  // namespace

// The archive's bytes (a file, or memory) and its entries as the central directory lists them.
struct ContentBundle::Archive {
  int fd = -1;                // the file, when opened from one
  uint64_t size = 0;          // bytes of the archive
  // The whole archive while resident (the file read whole, or the bytes given in memory), shared
  // with the text assets that view their bytes in place.
  std::shared_ptr<const char> shared;
  const char* bytes = nullptr;  // shared.get() while resident
  bool resident = false;      // `bytes` holds the archive
  std::vector<char> names;  // the entries' names, which `layout` views
  std::vector<ZipLayout::Entry> layout;
  boost::unordered_flat_map<std::string_view, uint32_t, StringHash, std::equal_to<>> entries;  // name -> layout index
  libdeflate_decompressor* inflater = nullptr;
  std::string compressed;     // a deflated entry's bytes, read from a file that is not resident

  Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive() {
    if (fd >= 0) ::close(fd);
    if (inflater) libdeflate_free_decompressor(inflater);
  }

  // Copies `length` bytes at `offset`; false when they are not all there. Small reads from the
  // file (the local headers, read one by one at open) are served from a read-ahead window.
  bool ReadAt(uint64_t offset, char* out, size_t length) {
    if (offset > size || size - offset < length) return false;
    if (length == 0) return true;
    if (resident) {
      std::memcpy(out, bytes + offset, length);
      return true;
    }
    if (fd < 0) return false;
    if (length > kSmallRead) return PReadAll(fd, offset, out, length);
    if (offset < windowStart || offset - windowStart > window.size() || window.size() - (offset - windowStart) < length) {
      window.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, size - offset)));
      windowStart = offset;
      if (!PReadAll(fd, offset, window.data(), window.size())) {
        window.clear();
        return false;
      }
    }
    std::memcpy(out, window.data() + (offset - windowStart), length);
    return true;
  }

 private:
  static constexpr size_t kSmallRead = 4096;
  static constexpr size_t kWindow = 64 * 1024;
  std::vector<char> window;
  uint64_t windowStart = 0;
};

ContentBundle::ContentBundle() = default;

void ContentBundle::SetMaxExpandedSize(uint64_t bytes) { maxExpandedSize.store(bytes, std::memory_order_relaxed); }

uint64_t ContentBundle::MaxExpandedSize() { return maxExpandedSize.load(std::memory_order_relaxed); }

ContentBundle::~ContentBundle() = default;

std::shared_ptr<ContentBundle> ContentBundle::LoadFromFile(const std::string& path, std::string* error) {
  auto archive = std::make_unique<Archive>();
  const auto fail = [&](int code) -> std::shared_ptr<ContentBundle> {
    if (error) *error = path + ": cannot open the bundle: " + std::strerror(code);
    return nullptr;
  };
  archive->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (archive->fd < 0) return fail(errno);
  struct stat st {};
  if (::fstat(archive->fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  archive->size = static_cast<uint64_t>(st.st_size);
  // An archive of many small entries is read whole: the end record, read here only to count the
  // entries, decides (the layout reader checks it properly).
  if (archive->size <= kMaxResidentArchive && archive->size >= 22) {
    char end[22];
    if (PReadAll(archive->fd, archive->size - 22, end, sizeof end) && std::memcmp(end, "PK\x05\x06", 4) == 0) {
      const uint64_t entries = Le16(end + 10);
      if (entries > 0 && archive->size / entries <= kMaxResidentAverageEntry) {
        std::shared_ptr<char[]> file(new char[static_cast<size_t>(archive->size)]);  // no zero fill
        if (!PReadAll(archive->fd, 0, file.get(), static_cast<size_t>(archive->size))) {
          return fail(errno ? errno : EIO);
        }
        archive->bytes = file.get();
        archive->shared = std::shared_ptr<const char>(std::move(file), archive->bytes);
        archive->resident = true;
      }
    }
  }
  return Open(std::move(archive), path, error);
}

std::shared_ptr<ContentBundle> ContentBundle::LoadFromMemory(std::string bytes, std::string sourceName,
                                                             std::string* error) {
  auto archive = std::make_unique<Archive>();
  archive->size = bytes.size();
  auto owned = std::make_shared<const std::string>(std::move(bytes));
  archive->bytes = owned->data();
  archive->shared = std::shared_ptr<const char>(std::move(owned), archive->bytes);
  archive->resident = true;
  return Open(std::move(archive), std::move(sourceName), error);
}

std::shared_ptr<BundleCreateRequest> ContentBundle::LoadFromFileAsync(std::string path) {
  auto request = std::make_shared<BundleCreateRequest>();
  request->Start([request = request.get(), path = std::move(path)] {
    std::string error;
    request->bundle_ = LoadFromFile(path, &error);
    return error;
  });
  return request;
}

std::shared_ptr<ContentBundle> ContentBundle::Open(std::unique_ptr<Archive> archive, std::string source,
                                                   std::string* error) {
  std::shared_ptr<ContentBundle> bundle(new ContentBundle());
  bundle->source_ = std::move(source);
  bundle->archive_ = std::move(archive);
  try {
    bundle->ReadIndex();
  } catch (const ContentError& e) {
    if (error) *error = e.what();
    return nullptr;
  }
  return bundle;
}

namespace {

// Why an entry cannot be read at all ("" when it can): encryption and the compression method.
std::string Unsupported(const ZipLayout::Entry& entry) {
  if (entry.flags & kEncryptedFlag) return "encrypted entries are not supported";
  if (entry.method != kStored && entry.method != kDeflated) {
    return "compression method " + std::to_string(entry.method) + " is not supported";
  }
  return {};
}

}  // namespace

void ContentBundle::ReadIndex() {
  // The central directory first: sizes are checked before a single payload byte is read.
  // Entries that share bytes (one compressed stream declared many times) are refused.
  Archive& archive = *archive_;
  try {
    archive.layout =
        archive.resident
            ? ZipLayout::Read(std::string_view(archive.bytes, static_cast<size_t>(archive.size)), source_, archive.names)
            : ZipLayout::Read(
                  archive.size,
                  [&archive](uint64_t offset, char* out, size_t length) { return archive.ReadAt(offset, out, length); },
                  source_, archive.names);
  } catch (const ZipLayout::NotAnArchive&) {
    throw ContentError(source_ + ": cannot open the bundle: Not a zip archive");
  }
  const uint64_t maxTotal = MaxExpandedSize();
  uint64_t total = 0;
  archive.entries.reserve(archive.layout.size());
  for (size_t i = 0; i < archive.layout.size(); ++i) {
    const ZipLayout::Entry& entry = archive.layout[i];
    if (entry.size > ContentLimits::kMaxEntrySize) {
      throw ContentError(source_ + ": entry " + ContentJson::Quote(entry.name) + ": declared size " +
                         std::to_string(entry.size) + " exceeds the limit of " +
                         std::to_string(ContentLimits::kMaxEntrySize) + " bytes");
    }
    total += entry.size;
    if (total > maxTotal) {
      throw ContentError(source_ + ": the entries' declared sizes add up to more than the limit of " +
                         std::to_string(maxTotal) + " bytes (at entry " + ContentJson::Quote(entry.name) + ")");
    }
    if (!archive.entries.emplace(entry.name, static_cast<uint32_t>(i)).second) {
      throw ContentError(source_ + ": two entries are named " + ContentJson::Quote(entry.name));
    }
  }

  if (!archive.entries.contains(ContentIndex::kBundleIndexEntry)) {
    throw ContentError(source_ + ": missing the index entry \"bundle.json\"");
  }
  // The name lookup the index builds for its duplicate check becomes the bundle's own.
  ContentIndex index = ContentIndex::Parse(ReadEntryLocked(ContentIndex::kBundleIndexEntry, ContentLimits::kMaxIndexSize),
                                           source_ + ": bundle.json", true, &byName_);
  assetEntries_.reserve(index.assets.size());
  for (const auto& asset : index.assets) {
    auto it = archive.entries.find(std::string_view(asset.entry));
    if (it == archive.entries.end()) {
      throw ContentError(source_ + ": bundle.json: asset " + ContentJson::Quote(asset.name) + " names the missing entry " +
                         ContentJson::Quote(asset.entry));
    }
    if (auto why = Unsupported(archive.layout[it->second]); !why.empty()) {
      throw ContentError(source_ + ": entry " + ContentJson::Quote(asset.entry) + ": " + why);
    }
    assetEntries_.push_back(it->second);
  }

  SetName(index.name);
  holdsScenes_ = index.holdsScenes;
  assets_ = std::move(index.assets);  // moves the vector's buffer: byName_'s views stay valid
  loaded_.resize(assets_.size());
}

std::string ContentBundle::ReadEntryLocked(std::string_view entryPath, uint64_t limit) {
  if (auto why = ContentIndex::CheckEntryPath(entryPath); !why.empty()) {
    throw ContentError(source_ + ": entry " + ContentJson::Quote(entryPath) + ": " + why);
  }
  auto it = archive_->entries.find(entryPath);
  if (it == archive_->entries.end()) throw ContentError(source_ + ": entry " + ContentJson::Quote(entryPath) + ": no such entry");
  return ReadEntryAtLocked(it->second, limit);
}

std::string ContentBundle::ReadEntryAtLocked(uint32_t index, uint64_t limit) {
  std::string out;
  const std::string_view bytes = EntryBytesLocked(index, limit, out);
  if (bytes.data() != out.data()) out.assign(bytes);
  return out;
}

std::string_view ContentBundle::EntryBytesLocked(uint32_t index, uint64_t limit, std::string& out) {
  Archive& archive = *archive_;
  const ZipLayout::Entry& entry = archive.layout[index];
  // Built only on failure: this runs once per asset.
  auto error = [&](const std::string& reason) {
    return ContentError(source_ + ": entry " + ContentJson::Quote(entry.name) + ": " + reason);
  };
  if (auto why = Unsupported(entry); !why.empty()) throw error(why);
  if (entry.size > limit) {
    throw error("declared size " + std::to_string(entry.size) + " exceeds the limit of " + std::to_string(limit) +
                " bytes");
  }
  const auto ends = [&](uint64_t have) {
    return error("ends after " + std::to_string(have) + " of its declared " + std::to_string(entry.size) + " bytes");
  };
  const auto holdsMore = [&] { return error("holds more than its declared " + std::to_string(entry.size) + " bytes"); };

  std::string_view bytes;
  if (entry.method == kStored) {
    // Stored bytes are the payload: as many as declared, no more and no fewer.
    if (entry.compressedSize < entry.size) throw ends(entry.compressedSize);
    if (entry.compressedSize > entry.size) throw holdsMore();
    if (archive.resident) {
      bytes = std::string_view(archive.bytes + entry.dataStart, static_cast<size_t>(entry.size));
    } else {
      out.resize(static_cast<size_t>(entry.size));
      if (!archive.ReadAt(entry.dataStart, out.data(), out.size())) throw error("cannot read its bytes");
      bytes = out;
    }
  } else {
    const char* in = nullptr;
    if (archive.resident) {
      in = archive.bytes + entry.dataStart;
    } else {
      // The layout placed the data inside the file, so this is bounded by the file's size.
      archive.compressed.resize(static_cast<size_t>(entry.compressedSize));
      if (!archive.ReadAt(entry.dataStart, archive.compressed.data(), archive.compressed.size())) {
        throw error("cannot read its bytes");
      }
      in = archive.compressed.data();
    }
    if (!archive.inflater) {
      archive.inflater = libdeflate_alloc_decompressor();
      if (!archive.inflater) throw error("cannot allocate a decompressor");
    }
    // More than the stream could ever produce is not allocated (see kMaxInflateRatio).
    const uint64_t reachable = entry.compressedSize * kMaxInflateRatio + 1024;
    const bool lying = entry.size > reachable;
    out.resize(static_cast<size_t>(lying ? reachable : entry.size));
    size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(
        archive.inflater, in, static_cast<size_t>(entry.compressedSize), out.data(), out.size(), &produced);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) throw holdsMore();
    if (result != LIBDEFLATE_SUCCESS) throw error("cannot read: the compressed data is invalid");
    if (produced < entry.size) throw ends(produced);
    if (archive.compressed.capacity() > (uint64_t{1} << 20)) std::string().swap(archive.compressed);
    bytes = out;
  }
  if (static_cast<uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size())) != entry.crc) {
    throw error("cannot read: its CRC-32 does not match its bytes");
  }
  return bytes;
}

bool ContentBundle::IsOpen() const {
  std::lock_guard lock(mutex_);
  return archive_ != nullptr;
}

std::vector<std::string> ContentBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  names.reserve(assets_.size());
  for (const auto& asset : assets_) names.push_back(asset.name);
  return names;
}

std::vector<BundleAssetInfo> ContentBundle::GetAssetInfos() const {
  std::lock_guard lock(mutex_);
  std::vector<BundleAssetInfo> infos;
  infos.reserve(assets_.size());
  for (const auto& asset : assets_) {
    BundleAssetInfo info{asset.name, asset.type, asset.entry};
    if (archive_) {
      const ZipLayout::Entry& entry = archive_->layout[archive_->entries.at(std::string_view(asset.entry))];
      info.size = entry.size;
      info.compressedSize = entry.compressedSize;
      info.deflated = entry.method != kStored;
    }
    infos.push_back(std::move(info));
  }
  return infos;
}

std::shared_ptr<Asset> ContentBundle::LoadLocked(size_t index) {
  if (loaded_[index]) return loaded_[index];
  const AssetDescription& description = assets_[index];
  // The index checked its entry paths when it was read, and ReadIndex found their entries.
  std::string storage;
  const std::string_view bytes = EntryBytesLocked(assetEntries_[index], ContentLimits::kMaxEntrySize, storage);
  const bool inPlace = bytes.data() != storage.data();
  std::shared_ptr<Asset> asset;
  if (description.type == AssetType::Text && inPlace) {
    // Stored bytes of a resident archive: the asset views them and shares the archive's buffer.
    asset = std::make_shared<TextAsset>(description.name, archive_->shared, bytes);
  } else {
    // Runs under the lock already held by the caller, so it reads the archive directly.
    EntryReader readEntry = [this](std::string_view entry) {
      return ReadEntryLocked(entry, ContentLimits::kMaxEntrySize);
    };
    if (inPlace) storage.assign(bytes);
    asset = AssetReader::Read(description, std::move(storage), readEntry, source_);
  }
  if (auto* tmpl = description.type == AssetType::Template ? dynamic_cast<SceneObjectTemplate*>(asset.get()) : nullptr) {
    // Weak, so that a template kept by a scene does not keep the whole bundle open.
    tmpl->resolver = [weak = weak_from_this()](std::string_view name) -> std::shared_ptr<Asset> {
      auto bundle = weak.lock();
      return bundle ? bundle->LoadAsset(name) : nullptr;
    };
  }
  loaded_[index] = asset;
  return asset;
}

std::shared_ptr<Asset> ContentBundle::LoadAsset(std::string_view name) {
  auto it = byName_.find(name);
  if (it == byName_.end() || holdsScenes_) return nullptr;
  std::lock_guard lock(mutex_);
  if (!archive_) return nullptr;
  return LoadLocked(it->second);
}

std::vector<std::shared_ptr<Asset>> ContentBundle::LoadAllAssets() {
  std::lock_guard lock(mutex_);
  if (!archive_ || holdsScenes_) return {};
  std::vector<std::shared_ptr<Asset>> all;
  all.reserve(assets_.size());
  for (size_t i = 0; i < assets_.size(); ++i) all.push_back(LoadLocked(i));
  // Every asset is loaded and kept: a file read whole gives its memory back (a later read, if
  // any, goes to the file again).
  if (archive_->fd >= 0 && archive_->resident) {
    archive_->shared.reset();
    archive_->bytes = nullptr;
    archive_->resident = false;
  }
  return all;
}

std::shared_ptr<BundleAssetsRequest> ContentBundle::LoadAllAssetsAsync() {
  auto request = std::make_shared<BundleAssetsRequest>();
  request->Start([request = request.get(), self = shared_from_this()] {
    request->assets_ = self->LoadAllAssets();
    return std::string();
  });
  return request;
}

void ContentBundle::Unload(bool unloadAllLoadedObjects) {
  std::vector<std::shared_ptr<Asset>> loaded;
  {
    std::lock_guard lock(mutex_);
    archive_.reset();
    loaded.swap(loaded_);
    loaded_.resize(assets_.size());
  }
  // Outside the lock: an asset's Unload may drop the last reference to a resolver that locks us.
  if (!unloadAllLoadedObjects) return;
  for (const auto& asset : loaded) {
    if (asset) asset->Unload();
  }
}

}  // namespace Engine
