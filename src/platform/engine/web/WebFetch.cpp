#include "platform/engine/web/WebFetch.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/engine/host/Console.h"

namespace Engine {

namespace {

namespace fs = std::filesystem;

// First line of every cache file; a file without it is not ours.
const std::string CacheMagic = "ORVCACHE 1\n";

// The key holds the URL's length so that no two (url, hash) pairs make the same text.
std::string CacheKey(const std::string& url, const std::string& versionHash) {
  return std::to_string(url.size()) + ":" + url + versionHash;
}

// 64-bit FNV-1a: a short, stable file name. Collisions are caught by the key stored in the file.
uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Header(const std::string& key, uint64_t bodySize) {
  return CacheMagic + std::to_string(key.size()) + " " + std::to_string(bodySize) + "\n";
}

// The body stored for `key` in `path`, or nothing when the file is missing, unreadable, truncated
// or holds another key.
std::optional<std::vector<uint8_t>> ReadEntry(const fs::path& path, const std::string& key) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string magic(CacheMagic.size(), '\0');
  if (!in.read(magic.data(), static_cast<std::streamsize>(magic.size())) || magic != CacheMagic) return std::nullopt;
  uint64_t keySize = 0;
  uint64_t bodySize = 0;
  if (!(in >> keySize >> bodySize) || in.get() != '\n' || keySize != key.size()) return std::nullopt;
  std::string storedKey(key.size(), '\0');
  if (!in.read(storedKey.data(), static_cast<std::streamsize>(storedKey.size())) || storedKey != key) {
    return std::nullopt;
  }
  std::error_code ec;
  const uint64_t fileSize = fs::file_size(path, ec);
  if (ec || bodySize > fileSize || fileSize != Header(key, bodySize).size() + key.size() + bodySize) return std::nullopt;
  std::vector<uint8_t> body(bodySize);
  if (!in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()))) return std::nullopt;
  return body;
}

// Writes the entry beside its final place and renames it there, so that the final name only ever
// holds a complete entry. Throws std::runtime_error on failure, leaving no file behind.
void WriteEntry(const fs::path& folder, const std::string& fileName, const std::string& key,
                const std::vector<uint8_t>& body) {
  static std::atomic<uint64_t> counter{0};
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw std::runtime_error("cannot create cache folder " + folder.string() + ": " + ec.message());
  const fs::path target = folder / fileName;
  const fs::path temp =
      folder / (fileName + ".tmp" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + "-" +
                std::to_string(counter.fetch_add(1)));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << Header(key, body.size()) << key;
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      throw std::runtime_error("cannot write cache file " + temp.string());
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw std::runtime_error("cannot store cache file " + target.string() + ": " + ec.message());
  }
}

}  // namespace

WebFetch::WebFetch(std::string url) : url_(std::move(url)) {}

WebFetch::~WebFetch() { Dispose(); }

std::shared_ptr<WebFetch> WebFetch::Fetch(std::string url) {
  std::shared_ptr<WebFetch> fetch(new WebFetch(std::move(url)));
  fetch->request_ = WebRequest::Get(fetch->url_);
  fetch->request_->Send();
  return fetch;
}

std::shared_ptr<WebFetch> WebFetch::Fetch(std::string url, std::string versionHash, std::string cacheFolder) {
  if (cacheFolder.empty()) throw std::invalid_argument("web fetch of " + url + " needs a cache folder");
  std::shared_ptr<WebFetch> fetch(new WebFetch(std::move(url)));
  const std::string key = CacheKey(fetch->url_, versionHash);
  const std::string fileName = CacheFileName(fetch->url_, versionHash);
  const fs::path folder(cacheFolder);

  if (auto body = ReadEntry(folder / fileName, key)) {
    fetch->cached_ = std::move(*body);
    fetch->cachedSize_ = fetch->cached_.size();
    fetch->fromCache_ = true;
    return fetch;
  }

  fetch->request_ = WebRequest::Get(fetch->url_);
  // Stored on the worker thread so that a large body does not hold up a frame.
  fetch->request_->SetOnSuccess([folder, fileName, key, url = fetch->url_](const std::vector<uint8_t>& body) {
    try {
      WriteEntry(folder, fileName, key, body);
    } catch (const std::exception& e) {
      Console::Write(Severity::Warning, "web fetch of " + url + " not cached: " + e.what());
    }
  });
  fetch->request_->Send();
  return fetch;
}

std::string WebFetch::CacheFileName(const std::string& url, const std::string& versionHash) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.webcache",
                static_cast<unsigned long long>(Fnv1a(CacheKey(url, versionHash))));
  return name;
}

void WebFetch::Dispose() {
  if (request_) request_->Dispose();
  std::vector<uint8_t>().swap(cached_);
}

bool WebFetch::isDone() const { return fromCache_ || request_->isDone(); }

std::string WebFetch::error() const { return fromCache_ ? std::string() : request_->error(); }

float WebFetch::downloadProgress() const { return fromCache_ ? 1.0f : request_->downloadProgress(); }

uint64_t WebFetch::downloadedBytes() const { return fromCache_ ? cachedSize_ : request_->downloadedBytes(); }

const std::vector<uint8_t>& WebFetch::bytes() const { return fromCache_ ? cached_ : request_->bytes(); }

std::string WebFetch::text() const {
  const auto& body = bytes();
  return std::string(body.begin(), body.end());
}

}  // namespace Engine
