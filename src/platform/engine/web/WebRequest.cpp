/*
 * Carries out web requests on one background curl thread while the main thread polls their state.
 * Send() queues a shared Transfer to the Worker, whose loop starts it, lets curl feed the received
 * bytes into it and publishes the outcome. Dispose() can end the request first, and whichever side
 * sets the done flag under the Transfer's mutex wins. With a local responder set, Send() answers
 * in place and the Worker is not involved. Settings have to be made before Send(), because the
 * worker reads them without a lock.
 */
#include "platform/engine/web/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace Engine {

namespace {

constexpr long MaxRedirects = 10;
constexpr long ConnectTimeoutSeconds = 30;
// A transfer slower than this many bytes per second for StallSeconds is dropped.
constexpr long StallBytesPerSecond = 1;
constexpr long StallSeconds = 30;
// Upper bound of one wait of the worker; commands and curl's own timers wake it earlier.
constexpr int PollMilliseconds = 1000;

const char* const AbortedText = "aborted";
const char* const ShutDownText = "web requests shut down";

std::string BodyLimitText(uint64_t limit) {
  return "response body exceeds the limit of " + std::to_string(limit) + " bytes";
}

}  // namespace

// Held through shared pointers by the request, the queued commands and the worker's active map, so
// a request may be destroyed while curl still writes into these buffers. The fields are grouped by
// the thread that may touch them, which lets the unshared ones go without a lock.
struct WebRequest::Transfer {
  // Fixed before Send(); read by the worker afterwards.
  std::string url;
  int timeoutSeconds = 0;
  uint64_t maxBodySize = DefaultMaxBodySize;
  std::function<void(const std::vector<uint8_t>&)> onSuccess;
  std::function<void()> onDone;
  // A POST carries a body and its Content-Type; an empty method means GET.
  std::string method;
  std::string postBody;
  std::string contentType;

  // Main thread only. After Dispose() the byte count stays what it was then.
  bool sent = false;
  uint64_t receivedAtDispose = 0;

  // Worker thread only.
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::vector<uint8_t> body;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // Set by OnWrite before it refuses data. Finish prefers it, because curl itself would report
  // just a generic write error.
  std::string writeError;

  // Shared. `abandoned` makes the worker's callbacks stop the transfer at their next call.
  std::atomic<bool> abandoned{false};
  std::atomic<bool> done{false};
  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> total{0};

  // Guards error, responseCode and the hand-over of result. After `done` is set only the main
  // thread touches result.
  mutable std::mutex mutex;
  std::string error;
  long responseCode = 0;
  std::vector<uint8_t> result;

  // Records the outcome unless the request already ended (disposed, or shut down).
  void Publish(std::string errorText, long status, std::vector<uint8_t> bodyBytes) {
    {
      // The check and the writes share one lock with Dispose(), so the first outcome stands. An
      // aborted request is not overwritten by a transfer that finishes a moment later.
      std::lock_guard lock(mutex);
      if (done.load(std::memory_order_relaxed)) return;
      error = std::move(errorText);
      responseCode = status;
      result = std::move(bodyBytes);
      // Stored last with release order: a thread that sees done as true through isDone() also sees
      // the finished result, which bytes() then reads without the lock.
      done.store(true, std::memory_order_release);
    }
    if (onDone) onDone();
  }
};

namespace {

using Transfer = WebRequest::Transfer;

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (transfer->abandoned.load(std::memory_order_relaxed)) return CURL_WRITEFUNC_ERROR;
  // Checked before the piece is stored, so the limit holds even when no length was announced. With
  // a limit of 100 and 90 bytes held, a piece of 10 is accepted and one of 11 fails the transfer.
  if (transfer->body.size() + length > transfer->maxBodySize) {
    transfer->writeError = BodyLimitText(transfer->maxBodySize);
    return CURL_WRITEFUNC_ERROR;
  }
  curl_off_t announced = -1;
  if (curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
      announced > 0) {
    transfer->total.store(static_cast<uint64_t>(announced), std::memory_order_relaxed);
  }
  // No exception may cross back into curl's C frames.
  try {
    // One allocation when the length is announced (within the body limit, so a hostile header
    // cannot reserve more than a real body could use).
    if (transfer->body.empty() && announced > 0 && static_cast<uint64_t>(announced) <= transfer->maxBodySize) {
      transfer->body.reserve(static_cast<size_t>(announced));
    }
    transfer->body.insert(transfer->body.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    transfer->writeError = "out of memory for the response body";
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->received.store(transfer->body.size(), std::memory_order_relaxed);
  return length;
}

// curl reads a directory named by a file URL as an empty body; that is no file.
bool NamesDirectory(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return false;
  char* scheme = nullptr;
  char* path = nullptr;
  bool directory = false;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && std::string_view(scheme) == "file" &&
      curl_url_get(parsed, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK) {
    std::error_code ec;
    directory = std::filesystem::is_directory(path, ec);
  }
  curl_free(scheme);
  curl_free(path);
  curl_url_cleanup(parsed);
  return directory;
}

// Called by curl at least once a second, also while no data flows: stops abandoned transfers.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->abandoned.load(std::memory_order_relaxed) ? 1 : 0;
}

// The one web worker: owns the curl multi handle and every easy handle. Other threads only queue
// commands and wake it with curl_multi_wakeup, the one multi call that is safe from any thread.
class Worker {
 public:
  static Worker& Instance() {
    // Never destroyed: requests held by other static objects may still be disposed during exit.
    static Worker* const worker = new Worker();
    return *worker;
  }

  // The control lock is held across starting and queueing. Otherwise a Shutdown() in between would
  // clear running_, Post would drop the command and the request would never end.
  void Add(const std::shared_ptr<Transfer>& transfer) {
    std::lock_guard control(controlMutex_);
    if (exiting_) {
      transfer->Publish(ShutDownText, 0, {});
      return;
    }
    if (!EnsureStarted()) {
      transfer->Publish("could not start the web worker", 0, {});
      return;
    }
    Post(Command{CommandKind::Add, transfer});
  }

  // Needs no control lock and starts no worker: Dispose() has already published the outcome, so a
  // command dropped by Post loses nothing.
  void Remove(const std::shared_ptr<Transfer>& transfer) { Post(Command{CommandKind::Remove, transfer}); }

  void Shutdown() {
    std::lock_guard control(controlMutex_);
    if (!thread_.joinable()) return;
    // A thread cannot join itself, so a call from the worker is refused before any state has
    // changed.
    if (thread_.get_id() == std::this_thread::get_id()) {
      throw std::runtime_error("web requests cannot be shut down from a success handler");
    }
    {
      // running_ is cleared in the same step that sets stopping_, so no command can enter the
      // queue after the worker's last look at it.
      std::lock_guard lock(queueMutex_);
      stopping_ = true;
      running_ = false;
      curl_multi_wakeup(multi_);
    }
    thread_.join();
    multi_ = nullptr;
  }

  // The flag gets its own scope because Shutdown() takes the same mutex, which is not recursive.
  // Once it is set, Add ends new requests at once instead of starting the thread again.
  void ShutdownForExit() {
    {
      std::lock_guard control(controlMutex_);
      exiting_ = true;
    }
    Shutdown();
  }

 private:
  enum class CommandKind { Add, Remove };
  struct Command {
    CommandKind kind;
    std::shared_ptr<Transfer> transfer;
  };

  Worker() = default;

  // Called with controlMutex_ held.
  bool EnsureStarted() {
    if (thread_.joinable()) return true;
    static std::once_flag globalInit;
    static bool globalReady = false;
    std::call_once(globalInit, [] {
      globalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
      std::atexit([] { Worker::Instance().ShutdownForExit(); });
    });
    if (!globalReady) return false;
    multi_ = curl_multi_init();
    if (multi_ == nullptr) return false;
    {
      std::lock_guard lock(queueMutex_);
      stopping_ = false;
      running_ = true;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  // The wakeup stays inside the lock: while running_ is set multi_ is valid, and Shutdown() needs
  // this lock to clear it before the worker frees the handle. A wakeup sent before the worker
  // starts to wait is not lost, as it ends the next poll.
  void Post(Command command) {
    std::lock_guard lock(queueMutex_);
    if (!running_) return;
    commands_.push_back(std::move(command));
    curl_multi_wakeup(multi_);
  }

  // Each round takes the queued commands, lets curl move data, collects what has finished and then
  // sleeps until a socket, a timer or a wakeup calls. Once told to stop, it ends what is left and
  // frees the multi handle on this thread.
  void Run() {
    for (;;) {
      std::vector<Command> commands;
      bool stopping = false;
      {
        std::lock_guard lock(queueMutex_);
        commands.swap(commands_);
        stopping = stopping_;
      }
      if (stopping) {
        // These transfers never reached curl, so they are ended by hand. Remove commands can be
        // skipped, because their requests were already published by Dispose().
        for (auto& command : commands) {
          if (command.kind == CommandKind::Add) command.transfer->Publish(ShutDownText, 0, {});
        }
        break;
      }
      for (auto& command : commands) {
        if (command.kind == CommandKind::Add) {
          Begin(command.transfer);
        } else {
          End(*command.transfer, AbortedText);
        }
      }
      int stillRunning = 0;
      curl_multi_perform(multi_, &stillRunning);
      CollectFinished();
      curl_multi_poll(multi_, nullptr, 0, PollMilliseconds, nullptr);
    }
    while (!active_.empty()) End(*active_.begin()->second, ShutDownText);
    curl_multi_cleanup(multi_);
  }

  void Begin(const std::shared_ptr<Transfer>& transfer) {
    // Dispose() may come between queueing and this point. The request then already has its
    // outcome, and the Remove command that follows finds no easy handle and does nothing.
    if (transfer->abandoned.load()) return;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
      transfer->Publish("could not create a transfer", 0, {});
      return;
    }
    transfer->easy = easy;
    const CURLcode setup = Configure(*transfer);
    if (setup != CURLE_OK) {
      transfer->easy = nullptr;
      curl_easy_cleanup(easy);
      curl_slist_free_all(std::exchange(transfer->headers, nullptr));
      transfer->Publish(curl_easy_strerror(setup), 0, {});
      return;
    }
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
      transfer->easy = nullptr;
      curl_easy_cleanup(easy);
      curl_slist_free_all(std::exchange(transfer->headers, nullptr));
      transfer->Publish("could not start a transfer", 0, {});
      return;
    }
    active_.emplace(easy, transfer);
  }

  // Curl gets raw pointers into the Transfer for the error buffer, the callbacks and a POST body,
  // so the Transfer must stay alive until the easy handle is cleaned up. The lambda passes each
  // argument with its own type to a variadic call, which is why numbers are written as long or
  // cast.
  static CURLcode Configure(Transfer& transfer) {
    CURL* easy = transfer.easy;
    // Curl takes a signed 64-bit limit. Without the clamp the largest uint64_t value would turn
    // into -1.
    const auto maxBody = static_cast<curl_off_t>(
        std::min<uint64_t>(transfer.maxBodySize, std::numeric_limits<curl_off_t>::max()));
    // Stops at the first option curl refuses and returns its code.
    CURLcode code = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
      if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_URL, transfer.url.c_str());
    set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
    set(CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    set(CURLOPT_NOSIGNAL, 1L);
    // A server may only send us to other web addresses, never to local files.
    set(CURLOPT_PROTOCOLS_STR, "http,https,file");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, MaxRedirects);
    set(CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    set(CURLOPT_LOW_SPEED_LIMIT, StallBytesPerSecond);
    set(CURLOPT_LOW_SPEED_TIME, StallSeconds);
    set(CURLOPT_TIMEOUT, static_cast<long>(transfer.timeoutSeconds));
    set(CURLOPT_MAXFILESIZE_LARGE, maxBody);
    set(CURLOPT_USERAGENT, "Orv");
    set(CURLOPT_WRITEFUNCTION, &OnWrite);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
    if (transfer.method == "POST") {
      set(CURLOPT_POST, 1L);
      set(CURLOPT_POSTFIELDS, transfer.postBody.c_str());
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.postBody.size()));
      transfer.headers = curl_slist_append(nullptr, ("Content-Type: " + transfer.contentType).c_str());
      // A null list would be accepted as an option value and quietly drop the chosen Content-Type,
      // so the failed allocation has to become an error here.
      if (transfer.headers == nullptr && code == CURLE_OK) code = CURLE_OUT_OF_MEMORY;
      set(CURLOPT_HTTPHEADER, transfer.headers);
    }
    return code;
  }

  // Drops a transfer that is still running; `reason` reaches the request unless it already ended.
  void End(Transfer& transfer, const char* reason) {
    auto found = active_.find(transfer.easy);
    if (transfer.easy == nullptr || found == active_.end()) return;
    // Detach erases the map's pointer, perhaps the last one, and `transfer` may refer to that same
    // object. The copy keeps it alive through Publish.
    auto keepAlive = found->second;
    Detach(found);
    keepAlive->Publish(reason, 0, {});
  }

  // Reads what it needs before erasing, because the erase may destroy the Transfer. The easy
  // handle leaves the multi handle before it is cleaned up, and the header list goes last since
  // the easy handle points to it.
  void Detach(std::unordered_map<CURL*, std::shared_ptr<Transfer>>::iterator found) {
    CURL* easy = found->first;
    found->second->easy = nullptr;
    curl_slist* headers = std::exchange(found->second->headers, nullptr);
    active_.erase(found);
    curl_multi_remove_handle(multi_, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }

  void CollectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto found = active_.find(message->easy_handle);
      if (found == active_.end()) continue;
      // Result and status are copied now, as the message and the easy handle are gone once Detach
      // has run. The Transfer's own error buffer survives for Finish.
      const CURLcode result = message->data.result;
      long status = 0;
      curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
      auto transfer = found->second;
      Detach(found);
      Finish(*transfer, result, status);
    }
  }

  // A failed transfer keeps no body (it would be partial); an error status keeps the server's.
  static void Finish(Transfer& transfer, CURLcode result, long status) {
    std::string error;
    if (result != CURLE_OK) {
      // The most exact text wins: the reason noted by OnWrite, then the size limit applied by curl
      // itself, then curl's detail text, then its general text for the code.
      if (!transfer.writeError.empty()) {
        error = transfer.writeError;
      } else if (result == CURLE_FILESIZE_EXCEEDED) {
        error = BodyLimitText(transfer.maxBodySize);
      } else {
        error = transfer.errorBuffer[0] != '\0' ? transfer.errorBuffer : curl_easy_strerror(result);
      }
      std::vector<uint8_t>().swap(transfer.body);
    } else if (status >= 400) {
      error = "HTTP " + std::to_string(status);
    } else if (status == 0 && NamesDirectory(transfer.url)) {
      error = "file URL names a directory";
    } else if (transfer.onSuccess) {
      try {
        // Runs before Publish, so unless it is disposed meanwhile the request is not done until
        // the handler returns. An exception becomes the error text, with body and status still
        // published.
        transfer.onSuccess(transfer.body);
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    transfer.Publish(std::move(error), status, std::move(transfer.body));
  }

  // Where both locks are needed, this one is taken first and queueMutex_ second.
  std::mutex controlMutex_;  // serialises start and stop of the thread
  std::thread thread_;
  bool exiting_ = false;  // guarded by controlMutex_

  std::mutex queueMutex_;
  bool running_ = false;   // guarded by queueMutex_; multi_ may be woken while it is set
  bool stopping_ = false;  // guarded by queueMutex_
  std::vector<Command> commands_;
  CURLM* multi_ = nullptr;

  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;  // worker thread only
};

std::function<std::optional<WebRequest::LocalAnswer>(const std::string&)>& LocalResponder() {
  static std::function<std::optional<WebRequest::LocalAnswer>(const std::string&)> responder;
  return responder;
}

// Ends a request with a local responder's answer, as Worker::Finish ends a transfer.
void AnswerLocally(Transfer& transfer, WebRequest::LocalAnswer answer) {
  std::string error = std::move(answer.error);
  if (error.empty() && answer.body.size() > transfer.maxBodySize) error = BodyLimitText(transfer.maxBodySize);
  if (!error.empty()) {
    answer.body.clear();
  } else if (answer.status >= 400) {
    error = "HTTP " + std::to_string(answer.status);
  } else if (transfer.onSuccess) {
    try {
      transfer.onSuccess(answer.body);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  // The counters are set before Publish, so they are final by the time the request shows as done.
  // A cleared body counts as 0 bytes.
  transfer.received.store(answer.body.size(), std::memory_order_relaxed);
  transfer.total.store(answer.body.size(), std::memory_order_relaxed);
  transfer.Publish(std::move(error), answer.status, std::move(answer.body));
}

// Gives bytes() something to refer to before the end, so it need not touch a result the worker may
// be writing.
const std::vector<uint8_t>& EmptyBody() {
  static const std::vector<uint8_t> empty;
  return empty;
}

}  // namespace

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::make_shared<WebRequest>(std::move(url));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType) {
  auto request = std::make_shared<WebRequest>(std::move(url));
  request->transfer_->method = "POST";
  request->transfer_->postBody = std::move(body);
  request->transfer_->contentType = std::move(contentType);
  return request;
}

void WebRequest::Shutdown() { Worker::Instance().Shutdown(); }

void WebRequest::SetLocalResponder(std::function<std::optional<LocalAnswer>(const std::string& url)> responder) {
  LocalResponder() = std::move(responder);
}

WebRequest::WebRequest(std::string url) : url_(std::move(url)), transfer_(std::make_shared<Transfer>()) {
  // Copied from the member, since the parameter has been moved from. The worker reads this copy
  // and so never needs the WebRequest object itself.
  transfer_->url = url_;
}

WebRequest::~WebRequest() { Dispose(); }

void WebRequest::SetTimeout(int seconds) {
  if (seconds < 0) throw std::invalid_argument("web request timeout must not be negative: " + std::to_string(seconds));
  // After Send() the worker reads the setting without a lock, so a late change would race with it.
  // The setters below refuse it likewise.
  if (transfer_->sent) throw std::runtime_error("web request timeout set after Send(): " + url_);
  transfer_->timeoutSeconds = seconds;
}

void WebRequest::SetMaxBodySize(uint64_t bytes) {
  if (transfer_->sent) throw std::runtime_error("web request body limit set after Send(): " + url_);
  transfer_->maxBodySize = bytes;
}

void WebRequest::SetOnSuccess(std::function<void(const std::vector<uint8_t>&)> handler) {
  if (transfer_->sent) throw std::runtime_error("web request success handler set after Send(): " + url_);
  transfer_->onSuccess = std::move(handler);
}

void WebRequest::SetOnDone(std::function<void()> handler) {
  if (transfer_->sent) throw std::runtime_error("web request done handler set after Send(): " + url_);
  transfer_->onDone = std::move(handler);
}

void WebRequest::Send() {
  if (transfer_->sent || transfer_->abandoned.load()) return;
  // Set before the hand-over, so Dispose() knows that the worker may hold the Transfer.
  transfer_->sent = true;
  if (const auto& responder = LocalResponder()) {
    if (auto answer = responder(url_)) AnswerLocally(*transfer_, std::move(*answer));
    return;
  }
  Worker::Instance().Add(transfer_);
}

void WebRequest::Dispose() {
  if (transfer_->abandoned.exchange(true)) return;
  // Frozen here because the worker may still add a last piece before it notices the flag.
  transfer_->receivedAtDispose = transfer_->received.load(std::memory_order_relaxed);
  bool wasRunning = false;
  bool ended = false;
  {
    std::lock_guard lock(transfer_->mutex);
    if (!transfer_->done.load(std::memory_order_relaxed)) {
      transfer_->error = AbortedText;
      transfer_->done.store(true, std::memory_order_release);
      // A request that was never sent has no transfer to remove, but still ends as aborted.
      wasRunning = transfer_->sent;
      ended = true;
    }
    std::vector<uint8_t>().swap(transfer_->result);
  }
  if (wasRunning) Worker::Instance().Remove(transfer_);
  if (ended && transfer_->onDone) transfer_->onDone();
}

bool WebRequest::isDone() const { return transfer_->done.load(std::memory_order_acquire); }

std::string WebRequest::error() const {
  std::lock_guard lock(transfer_->mutex);
  return transfer_->error;
}

long WebRequest::responseCode() const {
  std::lock_guard lock(transfer_->mutex);
  return transfer_->responseCode;
}

// Works from the last announced length: 300 of 1200 bytes give 0.25. The cap keeps the share at 1
// if more arrives than was announced.
float WebRequest::downloadProgress() const {
  if (isDone()) return 1.0f;
  const uint64_t total = transfer_->total.load(std::memory_order_relaxed);
  if (total == 0) return 0.0f;
  const uint64_t received = transfer_->received.load(std::memory_order_relaxed);
  return std::min(1.0f, static_cast<float>(static_cast<double>(received) / static_cast<double>(total)));
}

uint64_t WebRequest::downloadedBytes() const {
  if (transfer_->abandoned.load(std::memory_order_relaxed)) return transfer_->receivedAtDispose;
  return transfer_->received.load(std::memory_order_relaxed);
}

std::vector<uint8_t> WebRequest::data() const { return bytes(); }

const std::vector<uint8_t>& WebRequest::bytes() const {
  return isDone() ? transfer_->result : EmptyBody();
}

std::vector<uint8_t> WebRequest::TakeBody() {
  if (!isDone()) return {};
  // The exchange leaves an empty vector, so a second call returns nothing; `received` is separate
  // and keeps its count.
  return std::exchange(transfer_->result, {});
}

std::string WebRequest::text() const {
  const auto& body = bytes();
  return std::string(body.begin(), body.end());
}

}  // namespace Engine
