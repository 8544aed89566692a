/*
 * Turns an engine download into an awaitable bool. The download methods start a fetch and hand it
 * to Begin, which stores it, arms a completion source and returns its task. Update then polls and
 * settles that task: true when done, false when cancelled, an exception when the engine reports an
 * error.
 */
#include "content/WebFetchAsync.h"

#include "content/UrlText.h"
#include "core/Exception.h"
#include "platform/engine/host/Host.h"

#include <limits>

namespace OrvModel {

std::string WebFetchAsync::CacheFolder() {
  const std::string& data = Engine::Host::persistentDataPath();
  return (data.empty() ? std::string(".") : data) + "/WebCache";
}

Task<bool> WebFetchAsync::Begin(std::shared_ptr<Engine::WebFetch> request, const CancellationToken* cancellationToken) {
  Request = std::move(request);
  isCancel = false;
  tcs.emplace();
  registration_.Dispose();
  if (cancellationToken != nullptr) {
    const int64_t id = InstanceId();
    // The callback only sets a flag, leaving completion to Update. The captured id keeps a late
    // cancellation from touching this object once its InstanceId has changed.
    registration_ = cancellationToken->Register([this, id] {
      if (InstanceId() == id) isCancel = true;
    });
  }
  return tcs->GetTask();
}

Task<bool> WebFetchAsync::DownloadAsync(const std::string& url) {
  return Begin(Engine::WebFetch::Fetch(EscapeUrlBlanks(url)), nullptr);
}

Task<bool> WebFetchAsync::DownloadAsync(const std::string& url, const CancellationToken& cancellationToken) {
  return Begin(Engine::WebFetch::Fetch(EscapeUrlBlanks(url)), &cancellationToken);
}

Task<bool> WebFetchAsync::LoadFromCacheOrDownload(const std::string& url, const std::string& hash) {
  return Begin(Engine::WebFetch::Fetch(EscapeUrlBlanks(url), hash, CacheFolder()), nullptr);
}

Task<bool> WebFetchAsync::LoadFromCacheOrDownload(const std::string& url, const std::string& hash,
                                                  const CancellationToken& cancellationToken) {
  return Begin(Engine::WebFetch::Fetch(EscapeUrlBlanks(url), hash, CacheFolder()), &cancellationToken);
}

float WebFetchAsync::Progress() const { return Request ? Request->downloadProgress() : 0.0f; }

int32_t WebFetchAsync::ByteDownloaded() const {
  if (!Request) return 0;
  const uint64_t bytes = Request->downloadedBytes();
  // Clamped, because the engine counts in 64 bits: 3,000,000,000 received bytes are reported as
  // 2,147,483,647 instead of turning negative.
  return bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                             : static_cast<int32_t>(bytes);
}

void WebFetchAsync::Update() {
  if (!tcs) return;
  // Tested before isDone, so a cancellation wins over a download that finished by the same frame.
  if (isCancel) {
    // Here and below the source leaves the member before it is completed: completing may resume
    // the awaiter, which may dispose this component.
    TaskCompletionSource<bool> completion = std::move(*tcs);
    tcs.reset();
    completion.SetResult(false);
    return;
  }
  if (!Request || !Request->isDone()) return;
  TaskCompletionSource<bool> completion = std::move(*tcs);
  tcs.reset();
  const std::string error = Request->error();
  if (error.empty()) {
    completion.SetResult(true);
  } else {
    completion.SetException(std::make_exception_ptr(Exception("WebFetchAsync error: " + error)));
  }
}

void WebFetchAsync::Dispose() {
  if (IsDisposed()) return;
  Entity::Dispose();
  registration_.Dispose();
  if (Request) Request->Dispose();
  Request.reset();
  tcs.reset();
  isCancel = false;
}

}  // namespace OrvModel
