#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/web/WebRequest.h"

namespace Engine {

// The engine's second download facility: a download that starts when created, optionally served
// from and stored into a cache folder keyed by URL and version hash. Polled like a WebRequest,
// with the same error texts.
//
// A cache entry is one file per (URL, version hash), named from a hash of the two, holding the key
// and the body; it is written to a temporary file in the same folder and renamed into place, so a
// reader never sees half an entry. An entry whose stored key or length does not match is ignored.
// Entries of older version hashes are not removed.
class WebFetch {
 public:
  // Downloads the URL without any cache.
  static std::shared_ptr<WebFetch> Fetch(std::string url);
  // Done at once from the cache when it holds (url, versionHash); otherwise downloads, and stores
  // a successful body in cacheFolder (created when missing) before it counts as done. A failed
  // store is logged as a warning and does not fail the fetch. Throws std::invalid_argument for an
  // empty cacheFolder.
  static std::shared_ptr<WebFetch> Fetch(std::string url, std::string versionHash, std::string cacheFolder);
  // Name of the cache file for (url, versionHash) inside the cache folder.
  static std::string CacheFileName(const std::string& url, const std::string& versionHash);

  WebFetch(const WebFetch&) = delete;
  WebFetch& operator=(const WebFetch&) = delete;
  // Disposes the fetch.
  ~WebFetch();

  // Aborts an unfinished download (it ends with "aborted") and frees the body. Idempotent.
  void Dispose();

  // The URL as given to Fetch().
  const std::string& url() const { return url_; }
  // True when served from the cache, or once the download ended.
  bool isDone() const;
  // True when the body came from the cache (no network was used).
  bool fromCache() const { return fromCache_; }
  // Empty on success, else what went wrong.
  std::string error() const;
  // Share of the body received, 0 to 1; 1 when done.
  float downloadProgress() const;
  // Body bytes received so far (the body's size when served from the cache).
  uint64_t downloadedBytes() const;
  // The body once done (empty before); valid until Dispose() or destruction.
  const std::vector<uint8_t>& bytes() const;
  // A copy of the body once done.
  std::vector<uint8_t> data() const { return bytes(); }
  // The body as text once done.
  std::string text() const;

 private:
  explicit WebFetch(std::string url);

  std::string url_;
  std::shared_ptr<WebRequest> request_;  // none when served from the cache
  std::vector<uint8_t> cached_;
  bool fromCache_ = false;
  uint64_t cachedSize_ = 0;
};

}  // namespace Engine
