#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine {

// A GET of an http, https or file URL, or a POST of a body to an http or https URL, carried out by
// the one shared web worker thread and polled from the main thread (or told of its end through
// SetOnDone). Get() and Post() only create the request; Send() starts it. A request is done when
// the transfer ended, failed, or was disposed; error() then tells which (empty on success).
//
// Error texts: curl's own text for transfer failures (refused connection, dropped connection,
// disallowed protocol, timeout...), "response body exceeds the limit of <n> bytes", "file URL
// names a directory", "aborted" after Dispose() of an unfinished request, and "web requests shut
// down" when Shutdown() ended it; a failed transfer keeps no body. A status of 400 or above gives
// "HTTP <status>" and keeps the server's body.
//
// Redirects are followed (at most 10, only to http and https), certificates are verified, a
// connection must be made within 30 s and a transfer stalled below 1 byte/s for 30 s is aborted.
class WebRequest {
 public:
  // Largest body kept when no other limit is set (512 MiB).
  static constexpr uint64_t DefaultMaxBodySize = 512ull * 1024 * 1024;

  // Creates a GET request for the URL; nothing is sent until Send().
  static std::shared_ptr<WebRequest> Get(std::string url);
  // Creates a POST of `body` with the given Content-Type; nothing is sent until Send().
  static std::shared_ptr<WebRequest> Post(std::string url, std::string body, std::string contentType);

  // What a local responder answers for one URL: an error text (empty on success), the HTTP status
  // (0 for none) and the body.
  struct LocalAnswer {
    std::string error;
    long status = 0;
    std::vector<uint8_t> body;
  };
  // Answers every request in-process instead of transferring it, for tests and fuzzing that must
  // not touch the network; an empty function turns it off. Send() asks it and the request is done
  // at once, with the same rules for statuses, body limits and success handlers as a transfer; no
  // answer leaves the request under way until it is disposed (a server that never replies).
  // Main thread, while no request is under way.
  static void SetLocalResponder(std::function<std::optional<LocalAnswer>(const std::string& url)> responder);

  // Stops the worker thread; every unfinished request ends with "web requests shut down". A later
  // Send() starts the worker again (except while the process exits). Idempotent. Also runs at exit.
  static void Shutdown();

  // Same as Get(), for callers that manage the request's lifetime themselves.
  explicit WebRequest(std::string url);
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;
  // Disposes the request.
  ~WebRequest();

  // Overall time limit of the transfer in seconds (0: none, the default). Before Send() only.
  void SetTimeout(int seconds);
  // Largest body accepted; a larger one fails the request. Before Send() only.
  void SetMaxBodySize(uint64_t bytes);
  // Runs on the worker thread with the body of a successful transfer, before isDone() turns true
  // (for work that belongs off the main thread, like storing the body). If it throws, the request
  // fails with the exception's text. Keep it short: it holds up the other transfers. Before Send().
  void SetOnSuccess(std::function<void(const std::vector<uint8_t>&)> handler);

  // Runs once when the request is done, right after isDone() turned true: on the worker thread
  // when the transfer ends, on the calling thread for Dispose() and Shutdown(). Must not block and
  // must not call back into this request. Before Send().
  void SetOnDone(std::function<void()> handler);

  // Starts the transfer. A second call, or a call after Dispose(), does nothing.
  void Send();
  // Aborts an unfinished transfer at once (it ends with "aborted") and frees the body. Safe on a
  // finished request and when called twice.
  void Dispose();

  // The URL as given to Get().
  const std::string& url() const { return url_; }
  // True once the transfer ended, failed or was disposed.
  bool isDone() const;
  // Empty on success, else what went wrong (see the class comment). Empty before done.
  std::string error() const;
  // HTTP status of the final response once done; 0 before, for file URLs and without a response.
  long responseCode() const;
  // Share of the body received, 0 to 1, from the announced length (0 while it is unknown); 1 when
  // done.
  float downloadProgress() const;
  // Body bytes received so far.
  uint64_t downloadedBytes() const;
  // A copy of the body once done (empty before).
  std::vector<uint8_t> data() const;
  // The body once done (empty before); valid until Dispose() or destruction.
  const std::vector<uint8_t>& bytes() const;
  // The body as text once done (empty before).
  std::string text() const;
  // Moves the body out once done (empty before), for a caller that hands it on to another thread;
  // bytes() and text() are empty afterwards, downloadedBytes() still counts it. Main thread.
  std::vector<uint8_t> TakeBody();

  // State shared with the worker thread.
  struct Transfer;

 private:
  std::string url_;
  std::shared_ptr<Transfer> transfer_;
};

}  // namespace Engine
