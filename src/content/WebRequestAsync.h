#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"
#include "core/TaskCompletionSource.h"
#include "platform/engine/web/WebRequest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace OrvModel {

// An awaitable GET through the engine's web request, polled once per frame. Serves one request:
// create through the component factory, await DownloadAsync, read the body, dispose.
class WebRequestAsync : public Component {
 public:
  // The engine request (GET); the body is read from it after the await.
  std::shared_ptr<Engine::WebRequest> Request;
  // Completed by the update system when the request is done.
  std::optional<TaskCompletionSource<bool>> tcs;

  // Sends a GET for url (each blank written as "%20"); completes with true when done without
  // error, with an Exception carrying the error text otherwise.
  Task<bool> DownloadAsync(const std::string& url);
  // The same, failing as soon as the body passes maxBodySize bytes (whether or not the server
  // announced its length).
  Task<bool> DownloadAsync(const std::string& url, uint64_t maxBodySize);
  // Share of the body received, 0 to 1; 0 without a request.
  float Progress() const;
  // Body bytes received so far; 0 without a request.
  uint64_t ByteDownloaded() const;
  // Completes the awaitable once the request is done (called once per frame).
  void Update();

  // Disposes and forgets the engine request, then the component. Idempotent.
  void Dispose() override;
};

// Polls the request of a WebRequestAsync once per frame.
class WebRequestUpdateSystem : public UpdateSystem<WebRequestAsync> {
 public:
  void Update(WebRequestAsync* self) override { self->Update(); }
};

}  // namespace OrvModel
