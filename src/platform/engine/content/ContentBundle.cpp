#include "platform/engine/content/ContentBundle.h"

#include "platform/engine/content/AssetReader.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentJson.h"
#include "platform/engine/content/ContentLimits.h"
#include "platform/engine/content/ZipLayout.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace Engine {

namespace {

// What the central directory says about one entry.
struct ZipEntry {
  zip_uint64_t index = 0;
  uint64_t size = 0;
  uint64_t compressedSize = 0;
  uint16_t method = ZIP_CM_STORE;
  uint16_t encryption = ZIP_EM_NONE;
};

// First buffer size for an entry; it grows up to the declared size only as bytes arrive, so an
// entry that lies about its size costs no more memory than it delivers.
constexpr uint64_t kFirstReadChunk = uint64_t{8} << 20;

std::atomic<uint64_t> maxExpandedSize{ContentLimits::kMaxBundleSize};

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// A read-only libzip source over a file descriptor with a read-ahead buffer. libzip's own file
// source seeks (and stats the file) around every entry it opens and reads headers in pieces of a
// few bytes; here seeks only move an offset, and small reads are served from the buffer.
class FileSource {
 public:
  static zip_source_t* Open(const std::string& path, zip_error_t* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      zip_error_set(error, ZIP_ER_OPEN, errno);
      return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      zip_error_set(error, ZIP_ER_OPEN, S_ISDIR(st.st_mode) ? EISDIR : errno);
      ::close(fd);
      return nullptr;
    }
    auto* self = new FileSource(fd, static_cast<uint64_t>(st.st_size));
    zip_source_t* source = zip_source_function_create(&FileSource::Callback, self, error);
    if (!source) delete self;
    return source;
  }

 private:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) { zip_error_init(&error_); }
  ~FileSource() {
    ::close(fd_);
    zip_error_fini(&error_);
  }

  static zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* self = static_cast<FileSource*>(user);
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      case ZIP_SOURCE_OPEN:
        self->offset_ = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return self->Read(static_cast<char*>(data), length);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = self->size_;
        st->comp_size = self->size_;
        st->comp_method = ZIP_CM_STORE;
        st->encryption_method = ZIP_EM_NONE;
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->error_, data, length);
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t to =
            zip_source_seek_compute_offset(self->offset_, self->size_, data, length, &self->error_);
        if (to < 0) return -1;
        self->offset_ = static_cast<uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(self->offset_);
      case ZIP_SOURCE_FREE:
        delete self;
        return 0;
      default:
        zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_int64_t Read(char* out, zip_uint64_t length) {
    if (offset_ >= size_) return 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length, size_ - offset_));
    if (offset_ < bufferStart_ || offset_ + want > bufferStart_ + buffer_.size()) {
      if (want >= kBufferSize) {
        const ssize_t n = PRead(out, want, offset_);
        if (n > 0) offset_ += static_cast<uint64_t>(n);
        return n;
      }
      buffer_.resize(kBufferSize);
      const ssize_t n = PRead(buffer_.data(), kBufferSize, offset_);
      if (n < 0) return -1;
      bufferStart_ = offset_;
      buffer_.resize(static_cast<size_t>(n));
    }
    const size_t from = static_cast<size_t>(offset_ - bufferStart_);
    const size_t count = std::min(want, buffer_.size() - from);
    std::memcpy(out, buffer_.data() + from, count);
    offset_ += count;
    return static_cast<zip_int64_t>(count);
  }

  ssize_t PRead(char* out, size_t length, uint64_t at) {
    ssize_t n;
    do {
      n = ::pread(fd_, out, length, static_cast<off_t>(at));
    } while (n < 0 && errno == EINTR);
    if (n < 0) zip_error_set(&error_, ZIP_ER_READ, errno);
    return n;
  }

  static constexpr size_t kBufferSize = 64 * 1024;
  const int fd_;
  const uint64_t size_;
  uint64_t offset_ = 0;
  std::vector<char> buffer_;
  uint64_t bufferStart_ = 0;
  zip_error_t error_;
};

}  // namespace

struct ContentBundle::Archive {
  zip_t* zip = nullptr;
  std::string bytes;  // the archive itself when opened from memory; outlives `zip`
  std::string path;   // the file, when opened from one
  StringMap<ZipEntry> entries;

  Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive() {
    if (zip) zip_discard(zip);
  }
};

ContentBundle::ContentBundle() = default;

void ContentBundle::SetMaxExpandedSize(uint64_t bytes) { maxExpandedSize.store(bytes, std::memory_order_relaxed); }

uint64_t ContentBundle::MaxExpandedSize() { return maxExpandedSize.load(std::memory_order_relaxed); }

ContentBundle::~ContentBundle() = default;

std::shared_ptr<ContentBundle> ContentBundle::LoadFromFile(const std::string& path, std::string* error) {
  auto archive = std::make_unique<Archive>();
  archive->path = path;
  zip_error_t zipError;
  zip_error_init(&zipError);
  zip_source_t* source = FileSource::Open(path, &zipError);
  if (source) {
    archive->zip = zip_open_from_source(source, ZIP_RDONLY, &zipError);
    if (!archive->zip) zip_source_free(source);
  }
  if (!archive->zip) {
    if (error) *error = path + ": cannot open the bundle: " + zip_error_strerror(&zipError);
    zip_error_fini(&zipError);
    return nullptr;
  }
  zip_error_fini(&zipError);
  return Open(std::move(archive), path, error);
}

std::shared_ptr<ContentBundle> ContentBundle::LoadFromMemory(std::string bytes, std::string sourceName,
                                                             std::string* error) {
  auto archive = std::make_unique<Archive>();
  archive->bytes = std::move(bytes);
  zip_error_t zipError;
  zip_error_init(&zipError);
  zip_source_t* source = zip_source_buffer_create(archive->bytes.data(), archive->bytes.size(), 0, &zipError);
  if (source) {
    archive->zip = zip_open_from_source(source, ZIP_RDONLY, &zipError);
    if (!archive->zip) zip_source_free(source);
  }
  if (!archive->zip) {
    if (error) *error = sourceName + ": cannot open the bundle: " + zip_error_strerror(&zipError);
    zip_error_fini(&zipError);
    return nullptr;
  }
  zip_error_fini(&zipError);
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

// Where the archive's entries lie, read from the file or the bytes the archive was opened from.
std::vector<ZipLayout::Entry> ReadLayout(const std::string& bytes, const std::string& path, const std::string& source) {
  if (path.empty()) {
    return ZipLayout::Read(
        bytes.size(),
        [&bytes](uint64_t offset, char* out, size_t length) {
          if (offset > bytes.size() || bytes.size() - offset < length) return false;
          if (length > 0) std::memcpy(out, bytes.data() + offset, length);
          return true;
        },
        source);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    throw ContentError(source + ": cannot read the archive: " + std::strerror(errno));
  }
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close{fd};
  const auto preadAll = [fd](uint64_t offset, char* out, size_t length) {
    while (length > 0) {
      const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      length -= static_cast<size_t>(n);
      offset += static_cast<uint64_t>(n);
    }
    return true;
  };
  // Local headers of small entries lie close together: one read serves many of them.
  constexpr size_t kWindow = 64 * 1024;
  std::vector<char> window;
  uint64_t windowStart = 0;
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  return ZipLayout::Read(
      fileSize,
      [&](uint64_t offset, char* out, size_t length) {
        if (length == 0) return offset <= fileSize;
        if (length > kWindow) return preadAll(offset, out, length);
        if (offset < windowStart || offset - windowStart > window.size() || window.size() - (offset - windowStart) < length) {
          if (offset > fileSize) return false;
          window.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, fileSize - offset)));
          windowStart = offset;
          if (!preadAll(offset, window.data(), window.size())) {
            window.clear();
            return false;
          }
          if (window.size() < length) return false;
        }
        std::memcpy(out, window.data() + (offset - windowStart), length);
        return true;
      },
      source);
}

}  // namespace

void ContentBundle::ReadIndex() {
  // The central directory first: sizes are checked before a single payload byte is read.
  Archive& archive = *archive_;
  const zip_int64_t count = zip_get_num_entries(archive.zip, 0);
  if (count < 0) throw ContentError(source_ + ": cannot read the archive's directory");
  // Entries that share bytes (one compressed stream declared many times) are refused. The layout
  // is read from the same directory the archive library uses: every entry must agree.
  const std::vector<ZipLayout::Entry> layout = ReadLayout(archive.bytes, archive.path, source_);
  if (layout.size() != static_cast<size_t>(count)) {
    throw ContentError(source_ + ": the archive's directory lists " + std::to_string(layout.size()) + " entries, not " +
                       std::to_string(count));
  }
  archive.entries.reserve(static_cast<size_t>(count));
  const uint64_t maxTotal = MaxExpandedSize();
  uint64_t total = 0;
  constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                                   ZIP_STAT_ENCRYPTION_METHOD;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || (st.valid & kNeeded) != kNeeded) {
      throw ContentError(source_ + ": cannot read directory entry " + std::to_string(i) + ": " +
                         zip_strerror(archive.zip));
    }
    const std::string name = st.name;
    const char* rawName = zip_get_name(archive.zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    const ZipLayout::Entry& placed = layout[static_cast<size_t>(i)];
    if (rawName == nullptr || placed.name != rawName || placed.size != st.size || placed.compressedSize != st.comp_size) {
      throw ContentError(source_ + ": entry " + ContentJson::Quote(name) + ": the archive's directory is inconsistent");
    }
    if (st.size > ContentLimits::kMaxEntrySize) {
      throw ContentError(source_ + ": entry " + ContentJson::Quote(name) + ": declared size " + std::to_string(st.size) +
                         " exceeds the limit of " + std::to_string(ContentLimits::kMaxEntrySize) + " bytes");
    }
    total += st.size;
    if (total > maxTotal) {
      throw ContentError(source_ + ": the entries' declared sizes add up to more than the limit of " +
                         std::to_string(maxTotal) + " bytes (at entry " + ContentJson::Quote(name) + ")");
    }
    ZipEntry entry{static_cast<zip_uint64_t>(i), st.size, st.comp_size, st.comp_method, st.encryption_method};
    if (!archive.entries.emplace(name, entry).second) {
      throw ContentError(source_ + ": two entries are named " + ContentJson::Quote(name));
    }
  }

  const std::string indexEntry(ContentIndex::kBundleIndexEntry);
  if (!archive.entries.count(indexEntry)) throw ContentError(source_ + ": missing the index entry \"bundle.json\"");
  ContentIndex index =
      ContentIndex::Parse(ReadEntryLocked(indexEntry, ContentLimits::kMaxIndexSize), source_ + ": bundle.json", true);
  for (const auto& asset : index.assets) {
    auto it = archive.entries.find(asset.entry);
    if (it == archive.entries.end()) {
      throw ContentError(source_ + ": bundle.json: asset " + ContentJson::Quote(asset.name) + " names the missing entry " +
                         ContentJson::Quote(asset.entry));
    }
    if (it->second.encryption != ZIP_EM_NONE) {
      throw ContentError(source_ + ": entry " + ContentJson::Quote(asset.entry) + ": encrypted entries are not supported");
    }
    if (!zip_compression_method_supported(it->second.method, 0)) {
      throw ContentError(source_ + ": entry " + ContentJson::Quote(asset.entry) + ": compression method " +
                         std::to_string(it->second.method) + " is not supported");
    }
  }

  SetName(index.name);
  holdsScenes_ = index.holdsScenes;
  assets_ = std::move(index.assets);
  byName_.reserve(assets_.size());
  for (size_t i = 0; i < assets_.size(); ++i) byName_.emplace(assets_[i].name, i);
  loaded_.resize(assets_.size());
}

std::string ContentBundle::ReadEntryLocked(std::string_view entryPath, uint64_t limit) {
  // Built only on failure: this runs once per asset.
  auto error = [&](const std::string& reason) {
    return ContentError(source_ + ": entry " + ContentJson::Quote(entryPath) + ": " + reason);
  };
  if (auto why = ContentIndex::CheckEntryPath(entryPath); !why.empty()) throw error(why);
  auto it = archive_->entries.find(entryPath);
  if (it == archive_->entries.end()) throw error("no such entry");
  const ZipEntry& entry = it->second;
  if (entry.encryption != ZIP_EM_NONE) throw error("encrypted entries are not supported");
  if (!zip_compression_method_supported(entry.method, 0)) {
    throw error("compression method " + std::to_string(entry.method) + " is not supported");
  }
  if (entry.size > limit) {
    throw error("declared size " + std::to_string(entry.size) + " exceeds the limit of " + std::to_string(limit) +
                " bytes");
  }

  zip_file_t* file = zip_fopen_index(archive_->zip, entry.index, 0);
  if (!file) throw error(std::string("cannot open: ") + zip_strerror(archive_->zip));
  auto fail = [&](const std::string& reason) {
    zip_fclose(file);
    throw error(reason);
  };

  std::string out;
  out.resize(static_cast<size_t>(std::min(entry.size, kFirstReadChunk)));
  uint64_t have = 0;
  while (have < entry.size) {
    if (have == out.size()) out.resize(static_cast<size_t>(std::min(entry.size, uint64_t{out.size()} * 2)));
    const zip_int64_t n = zip_fread(file, out.data() + have, out.size() - have);
    if (n < 0) fail(std::string("cannot read: ") + zip_file_strerror(file));
    if (n == 0) fail("ends after " + std::to_string(have) + " of its declared " + std::to_string(entry.size) + " bytes");
    have += static_cast<uint64_t>(n);
  }
  // One more byte must not exist: a stream that inflates past its declared size is refused.
  char probe;
  const zip_int64_t extra = zip_fread(file, &probe, 1);
  if (extra < 0) fail(std::string("cannot read: ") + zip_file_strerror(file));
  if (extra > 0) fail("holds more than its declared " + std::to_string(entry.size) + " bytes");
  const int closed = zip_fclose(file);
  if (closed != 0) throw error(ZipErrorText(closed));
  return out;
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
      const ZipEntry& entry = archive_->entries.at(asset.entry);
      info.size = entry.size;
      info.compressedSize = entry.compressedSize;
      info.deflated = entry.method != ZIP_CM_STORE;
    }
    infos.push_back(std::move(info));
  }
  return infos;
}

std::shared_ptr<Asset> ContentBundle::LoadLocked(size_t index) {
  if (loaded_[index]) return loaded_[index];
  const AssetDescription& description = assets_[index];
  std::string payload = ReadEntryLocked(description.entry, ContentLimits::kMaxEntrySize);
  // Runs under the lock already held by the caller, so it reads the archive directly.
  EntryReader readEntry = [this](std::string_view entry) {
    return ReadEntryLocked(entry, ContentLimits::kMaxEntrySize);
  };
  std::shared_ptr<Asset> asset = AssetReader::Read(description, std::move(payload), readEntry, source_);
  if (auto* tmpl = dynamic_cast<SceneObjectTemplate*>(asset.get())) {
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
