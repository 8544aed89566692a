#pragma once

#include "core/CancellationToken.h"
#include "core/Entity.h"
#include "core/SystemKinds.h"
#include "core/TaskCompletionSource.h"
#include "platform/engine/web/WebFetch.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace OrvModel {

// An awaitable download through the engine's second download facility (optionally cached by URL
// and version hash), polled once per frame. Serves one download.
class WebFetchAsync : public Entity {
 public:
  // The engine download; its body is read after the await.
  std::shared_ptr<Engine::WebFetch> Request;
  // Set when the caller's cancellation token fired: the wait then completes with false.
  bool isCancel = false;
  // Completed by the update system.
  std::optional<TaskCompletionSource<bool>> tcs;

  // Downloads url (each blank written as "%20"), without a cache.
  Task<bool> DownloadAsync(const std::string& url);
  // The same; cancelling the token makes the wait complete with false at the next frame.
  Task<bool> DownloadAsync(const std::string& url, const CancellationToken& cancellationToken);
  // The engine's cached download for (url, version hash), stored under CacheFolder().
  Task<bool> LoadFromCacheOrDownload(const std::string& url, const std::string& hash);
  // The same, cancellable.
  Task<bool> LoadFromCacheOrDownload(const std::string& url, const std::string& hash,
                                     const CancellationToken& cancellationToken);
  // Share of the body received; 0 without a request.
  float Progress() const;
  // Body bytes received so far; 0 without a request.
  int32_t ByteDownloaded() const;
  // Completes the wait once cancelled or done (called once per frame).
  void Update();
  // The folder of the cached downloads: the writable data folder + "/WebCache".
  static std::string CacheFolder();

  // Disposes the engine download and forgets it and the wait. Idempotent.
  void Dispose() override;

 private:
  Task<bool> Begin(std::shared_ptr<Engine::WebFetch> request, const CancellationToken* cancellationToken);

  CancellationTokenRegistration registration_;
};

// Polls the download of a WebFetchAsync once per frame.
class WebFetchUpdateSystem : public UpdateSystem<WebFetchAsync> {
 public:
  void Update(WebFetchAsync* self) override { self->Update(); }
};

}  // namespace OrvModel
