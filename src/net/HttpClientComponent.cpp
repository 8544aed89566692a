/*
 * Sends HTTP GET and form POST requests through libcurl on one background thread and returns the
 * replies as awaitable tasks. A request becomes a shared Transfer, which is queued to the worker;
 * the worker starts on first use, drives the transfer on its multi handle and completes the task.
 * The awaiting coroutine then turns any status outside 200 to 299 into an exception. Destroying
 * the component only marks its transfers as abandoned and wakes the worker, which frees their curl
 * handles and fails them. At process exit the worker ends what is left and is joined.
 */
#include "net/HttpClientComponent.h"

#include "core/Exception.h"
#include "core/TaskCompletionSource.h"

#include <boost/json/serialize.hpp>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace OrvModel {

namespace {

constexpr long MaxRedirects = 10;
constexpr long ConnectTimeoutSeconds = 30;
// Upper bound of one wait of the worker; commands and curl's own timers wake it earlier.
constexpr int PollMilliseconds = 1000;

const char* const ReleasedText = "the HTTP client was released before the reply";
const char* const ShutDownText = "HTTP requests shut down";

// What a finished transfer hands back to the main thread.
struct HttpReply {
  long StatusCode = 0;
  std::string Body;
};

// One request. Fixed before it is queued, then owned by the worker until it completes; the main
// thread only reads `done` and sets `abandoned`.
struct Transfer {
  std::string method;
  std::string url;
  std::string body;
  long timeoutSeconds = 0;
  TaskCompletionSource<HttpReply> tcs;

  // Polled by the worker loop and by both curl callbacks, so it takes effect before, between and
  // during data.
  std::atomic<bool> abandoned{false};
  std::atomic<bool> done{false};

  // Worker thread only.
  CURL* easy = nullptr;
  // curl does not copy the list, so it has to live until the easy handle is cleaned up.
  curl_slist* headers = nullptr;
  std::string received;
  // The specific reason noted by OnWrite; curl itself would report only a general write error.
  std::string writeError;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // Completes the request once, from whichever thread ends it first.
  void Fail(const std::string& reason) {
    if (tcs.TrySetException(std::make_exception_ptr(Exception("HttpClient " + method + " " + url + ": " + reason)))) {
      // Pairs with the acquire load in SendAsync, which then drops the transfer from the client's
      // list.
      done.store(true, std::memory_order_release);
    }
  }
  void Succeed(long status) {
    if (tcs.TrySetResult(HttpReply{status, std::move(received)})) done.store(true, std::memory_order_release);
  }
};

// curl goes on only if the full length is returned; the error value aborts the transfer.
size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (transfer->abandoned.load(std::memory_order_relaxed)) return CURL_WRITEFUNC_ERROR;
  // A reply need not announce its length, so the total is also counted as data arrives. A body of
  // exactly MaxBodyBytes is still accepted.
  if (transfer->received.size() + length > HttpClientComponent::MaxBodyBytes) {
    transfer->writeError = "the reply body exceeds " + std::to_string(HttpClientComponent::MaxBodyBytes) + " bytes";
    return CURL_WRITEFUNC_ERROR;
  }
  // No exception may cross back into curl's C frames.
  try {
    transfer->received.append(data, length);
  } catch (const std::bad_alloc&) {
    transfer->writeError = "out of memory for the reply body";
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

// Called by curl at least once a second, also while no data flows: stops abandoned transfers.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero result makes curl abort the transfer.
  return static_cast<Transfer*>(user)->abandoned.load(std::memory_order_relaxed) ? 1 : 0;
}

// The one HTTP worker: owns the curl multi handle and every easy handle. Other threads only queue
// commands and wake it with curl_multi_wakeup, the one multi call that is safe from any thread.
class Worker {
 public:
  static Worker& Instance() {
    // Never destroyed: clients held by static objects may still be released during exit.
    static Worker* const worker = new Worker();
    return *worker;
  }

  // Holding controlMutex_ from the exit check to the post keeps shutdown from slipping in between:
  // a transfer is either queued before the stop, and failed by the worker, or refused here.
  void Add(std::shared_ptr<Transfer> transfer) {
    std::lock_guard control(controlMutex_);
    if (exiting_) return transfer->Fail(ShutDownText);
    if (!EnsureStarted()) return transfer->Fail("could not start the HTTP worker");
    Post(std::move(transfer));
  }

  // Wakes the worker so that it drops abandoned transfers now rather than at curl's next call.
  void Wake() {
    std::lock_guard lock(queueMutex_);
    // The worker frees multi_ only after running_ has been cleared under this same lock, so the
    // handle is alive whenever the flag is seen set.
    if (running_) curl_multi_wakeup(multi_);
  }

  // Runs from atexit. It refuses new requests first, then tells the worker to stop and waits until
  // it has failed the remaining transfers and freed its handles.
  void ShutdownForExit() {
    std::lock_guard control(controlMutex_);
    exiting_ = true;
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(queueMutex_);
      stopping_ = true;
      running_ = false;
      // Must stay inside the lock: the worker cannot read stopping_, and so cannot free multi_,
      // until the lock is released.
      curl_multi_wakeup(multi_);
    }
    thread_.join();
  }

 private:
  Worker() = default;

  // Called with controlMutex_ held.
  bool EnsureStarted() {
    // Stays true from the start until the join at exit, so the thread is started at most once.
    if (thread_.joinable()) return true;
    static std::once_flag globalInit;
    static bool globalReady = false;
    // The result of the one global initialisation is remembered, so if it fails, later requests
    // fail as well. A failed curl_multi_init below is tried again by the next request.
    std::call_once(globalInit, [] {
      globalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
      std::atexit([] { Worker::Instance().ShutdownForExit(); });
    });
    if (!globalReady) return false;
    multi_ = curl_multi_init();
    if (multi_ == nullptr) return false;
    {
      std::lock_guard lock(queueMutex_);
      // Set only after multi_ has been stored, so whoever sees the flag under the lock also sees
      // the handle.
      running_ = true;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  // A wakeup sent while the worker is not polling makes its next poll return at once, so a
  // transfer queued in the middle of a turn does not wait out PollMilliseconds.
  void Post(std::shared_ptr<Transfer> transfer) {
    std::lock_guard lock(queueMutex_);
    queued_.push_back(std::move(transfer));
    curl_multi_wakeup(multi_);
  }

  void Run() {
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> added;
      bool stopping = false;
      {
        std::lock_guard lock(queueMutex_);
        // Takes the whole queue in one step, so the lock is not held while curl works and callers
        // are not blocked by transfers.
        added.swap(queued_);
        stopping = stopping_;
      }
      if (stopping) {
        // These were never started and have no curl handle, so failing them is enough; the started
        // ones are ended after the loop.
        for (auto& transfer : added) transfer->Fail(ShutDownText);
        break;
      }
      for (auto& transfer : added) Begin(std::move(transfer));
      DropAbandoned();
      int stillRunning = 0;
      // Goes before CollectFinished, because performing the transfers is what produces the
      // completion messages read there.
      curl_multi_perform(multi_, &stillRunning);
      CollectFinished();
      curl_multi_poll(multi_, nullptr, 0, PollMilliseconds, nullptr);
    }
    while (!active_.empty()) End(active_.begin(), ShutDownText);
    // Comes last: curl wants every easy handle removed before its multi handle is cleaned up.
    curl_multi_cleanup(multi_);
  }

  void Begin(std::shared_ptr<Transfer> transfer) {
    // A request released while still queued ends here without opening a connection.
    if (transfer->abandoned.load()) return transfer->Fail(ReleasedText);
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return transfer->Fail("could not create a transfer");
    transfer->easy = easy;
    const CURLcode setup = Configure(*transfer);
    // On failure the transfer has not entered active_, so nothing else would free its handles;
    // they are released here before the task fails.
    if (setup != CURLE_OK || curl_multi_add_handle(multi_, easy) != CURLM_OK) {
      Release(*transfer);
      return transfer->Fail(setup != CURLE_OK ? curl_easy_strerror(setup) : "could not start a transfer");
    }
    // Keyed by the easy handle because that is how curl names a finished transfer. The map's
    // reference also keeps the Transfer alive while curl uses it.
    active_.emplace(easy, std::move(transfer));
  }

  // curl keeps plain pointers to the form body, the error buffer, the header list and the Transfer
  // itself. None of them may move or be freed before Release has cleaned up the easy handle.
  static CURLcode Configure(Transfer& transfer) {
    CURL* easy = transfer.easy;
    // Stops at the first option curl refuses and returns its code.
    CURLcode code = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
      if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_URL, transfer.url.c_str());
    set(CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    set(CURLOPT_NOSIGNAL, 1L);
    // Web addresses only; a server may redirect to other web addresses, never to local files.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, MaxRedirects);
    set(CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    set(CURLOPT_TIMEOUT, transfer.timeoutSeconds);
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HttpClientComponent::MaxBodyBytes));
    set(CURLOPT_WRITEFUNCTION, &OnWrite);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
    if (transfer.method == "POST") {
      transfer.headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
      // No "Expect: 100-continue" round trip before larger forms.
      if (transfer.headers != nullptr) transfer.headers = curl_slist_append(transfer.headers, "Expect:");
      if (transfer.headers == nullptr) return CURLE_OUT_OF_MEMORY;
      set(CURLOPT_HTTPHEADER, transfer.headers);
      set(CURLOPT_POST, 1L);
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
      set(CURLOPT_POSTFIELDS, transfer.body.c_str());
    } else {
      set(CURLOPT_HTTPGET, 1L);
    }
    return code;
  }

  // The easy handle goes first because it still refers to the header list. Both curl calls accept
  // null, so a GET without headers needs no special case.
  static void Release(Transfer& transfer) {
    curl_easy_cleanup(transfer.easy);
    transfer.easy = nullptr;
    curl_slist_free_all(transfer.headers);
    transfer.headers = nullptr;
  }

  using Active = std::unordered_map<CURL*, std::shared_ptr<Transfer>>;

  // Takes a transfer off the multi handle and ends it with `reason` (unless it already ended).
  void End(Active::iterator found, const std::string& reason) {
    // Moved out before the erase, which would otherwise drop what may be the last reference.
    auto transfer = std::move(found->second);
    active_.erase(found);
    // An easy handle has to leave the multi handle before Release cleans it up.
    curl_multi_remove_handle(multi_, transfer->easy);
    Release(*transfer);
    transfer->Fail(reason);
  }

  void DropAbandoned() {
    for (auto it = active_.begin(); it != active_.end();) {
      // Taken beforehand because End erases `it`; erasing from an unordered_map leaves the other
      // iterators valid.
      auto next = std::next(it);
      if (it->second->abandoned.load(std::memory_order_relaxed)) End(it, ReleasedText);
      it = next;
    }
  }

  void CollectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto found = active_.find(message->easy_handle);
      if (found == active_.end()) continue;
      // Result and status are copied out first: the message is not valid after
      // curl_multi_remove_handle, and the status cannot be read once the easy handle is gone.
      const CURLcode result = message->data.result;
      long status = 0;
      curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
      auto transfer = std::move(found->second);
      active_.erase(found);
      curl_multi_remove_handle(multi_, transfer->easy);
      Release(*transfer);
      // CURLE_OK means only that a reply arrived, so a 404 succeeds here and is judged by the
      // component. The failure branches go from the reasons noted on our side to curl's own text,
      // since an abandoned or oversized transfer also ends with a curl error code.
      if (result == CURLE_OK) {
        transfer->Succeed(status);
      } else if (transfer->abandoned.load(std::memory_order_relaxed)) {
        transfer->Fail(ReleasedText);
      } else if (!transfer->writeError.empty()) {
        transfer->Fail(transfer->writeError);
      } else if (result == CURLE_FILESIZE_EXCEEDED) {
        transfer->Fail("the reply body exceeds " + std::to_string(HttpClientComponent::MaxBodyBytes) + " bytes");
      } else {
        transfer->Fail(transfer->errorBuffer[0] != '\0' ? transfer->errorBuffer : curl_easy_strerror(result));
      }
    }
  }

  std::mutex controlMutex_;  // serialises start and stop of the thread
  std::thread thread_;
  bool exiting_ = false;  // guarded by controlMutex_

  std::mutex queueMutex_;
  bool running_ = false;   // guarded by queueMutex_; multi_ may be woken while it is set
  bool stopping_ = false;  // guarded by queueMutex_
  // Guarded by queueMutex_.
  std::vector<std::shared_ptr<Transfer>> queued_;
  // Created before the thread starts and cleaned up by the thread itself as it ends.
  CURLM* multi_ = nullptr;

  Active active_;  // worker thread only
};

// The unreserved characters of RFC 3986. Plain comparisons keep the result independent of the
// locale.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Works byte by byte, so a UTF-8 character gives one escape per byte: "é" (C3 A9) becomes
// "%C3%A9". A space becomes "%20", not "+".
void AppendPercentEncoded(std::string& out, std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could give negative indexes
    // into Hex.
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 0x0F];
    }
  }
}

bool IsSuccess(long status) { return status >= 200 && status <= 299; }

}  // namespace

// The requests of one component; main thread only (the transfers themselves are shared with the
// worker).
class HttpClient {
 public:
  Task<HttpReply> SendAsync(std::string method, std::string url, std::string body) {
    // Forgets requests that have ended, so the list does not grow with each request sent.
    std::erase_if(inFlight_, [](const auto& t) { return t->done.load(std::memory_order_acquire); });
    auto transfer = std::make_shared<Transfer>();
    transfer->method = std::move(method);
    transfer->url = std::move(url);
    transfer->body = std::move(body);
    transfer->timeoutSeconds = HttpClientComponent::DefaultTimeoutSeconds;
    // The task is taken and the transfer recorded before Add, which receives the pointer by move
    // and may fail the request at once.
    Task<HttpReply> reply = transfer->tcs.GetTask();
    inFlight_.push_back(transfer);
    Worker::Instance().Add(std::move(transfer));
    return reply;
  }

  // Ends every unfinished request: the worker fails them at its next turn.
  void Release() {
    for (const auto& transfer : inFlight_) transfer->abandoned.store(true, std::memory_order_relaxed);
    // Wakes only after the flags are set; otherwise the worker could look too early and poll again
    // for up to 1000 ms.
    if (!inFlight_.empty()) Worker::Instance().Wake();
    inFlight_.clear();
  }

 private:
  std::vector<std::shared_ptr<Transfer>> inFlight_;
};

void HttpClientComponent::Awake() { Client = std::make_shared<HttpClient>(); }

void HttpClientComponent::Destroy() {
  // Dropping the client alone would not stop anything, since the worker shares the transfers.
  // After this, coroutines still waiting get an exception with ReleasedText.
  if (Client) Client->Release();
  Client.reset();
}

Task<std::string> HttpClientComponent::GetStringAsync(std::string requestUri) {
  if (!Client) throw InvalidOperationException("HttpClientComponent has no HTTP client (not awake, or disposed)");
  // A transport failure is thrown by the await itself; the status check below sees only replies
  // that arrived.
  HttpReply reply = co_await Client->SendAsync("GET", std::move(requestUri), {});
  if (!IsSuccess(reply.StatusCode)) throw Exception("HttpClient GetAsync Error " + StatusName(reply.StatusCode));
  co_return std::move(reply.Body);
}

// Sends `form` unchanged under the form content type, so it must already be encoded, as EncodeForm
// does.
Task<std::string> HttpClientComponent::PostFormAsync(std::string requestUri, std::string form) {
  if (!Client) throw InvalidOperationException("HttpClientComponent has no HTTP client (not awake, or disposed)");
  HttpReply reply = co_await Client->SendAsync("POST", std::move(requestUri), std::move(form));
  if (!IsSuccess(reply.StatusCode)) throw Exception("HttpClient PostAsync Error " + StatusName(reply.StatusCode));
  co_return std::move(reply.Body);
}

// Values are written as JSON before encoding, so strings keep their quotes: {"a":1,"b":"x y"}
// gives "a=1&b=%22x%20y%22". No parameters give an empty form.
std::string HttpClientComponent::EncodeForm(const std::optional<boost::json::object>& parameters) {
  std::string form;
  if (!parameters) return form;
  for (const auto& parameter : *parameters) {
    if (!form.empty()) form += '&';
    AppendPercentEncoded(form, parameter.key());
    form += '=';
    AppendPercentEncoded(form, boost::json::serialize(parameter.value()));
  }
  return form;
}

std::string HttpClientComponent::StatusName(long statusCode) {
  // The registered reason phrases, written in PascalCase.
  static constexpr std::array<std::pair<long, std::string_view>, 62> Names{{
      {100, "Continue"},
      {101, "SwitchingProtocols"},
      {102, "Processing"},
      {103, "EarlyHints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "NonAuthoritativeInformation"},
      {204, "NoContent"},
      {205, "ResetContent"},
      {206, "PartialContent"},
      {207, "MultiStatus"},
      {208, "AlreadyReported"},
      {226, "IMUsed"},
      {300, "MultipleChoices"},
      {301, "MovedPermanently"},
      {302, "Found"},
      {303, "SeeOther"},
      {304, "NotModified"},
      {305, "UseProxy"},
      {306, "Unused"},
      {307, "TemporaryRedirect"},
      {308, "PermanentRedirect"},
      {400, "BadRequest"},
      {401, "Unauthorized"},
      {402, "PaymentRequired"},
      {403, "Forbidden"},
      {404, "NotFound"},
      {405, "MethodNotAllowed"},
      {406, "NotAcceptable"},
      {407, "ProxyAuthenticationRequired"},
      {408, "RequestTimeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "LengthRequired"},
      {412, "PreconditionFailed"},
      {413, "ContentTooLarge"},
      {414, "UriTooLong"},
      {415, "UnsupportedMediaType"},
      {416, "RangeNotSatisfiable"},
      {417, "ExpectationFailed"},
      {421, "MisdirectedRequest"},
      {422, "UnprocessableContent"},
      {423, "Locked"},
      {424, "FailedDependency"},
      {425, "TooEarly"},
      {426, "UpgradeRequired"},
      {428, "PreconditionRequired"},
      {429, "TooManyRequests"},
      {431, "RequestHeaderFieldsTooLarge"},
      {451, "UnavailableForLegalReasons"},
      {500, "InternalServerError"},
      {501, "NotImplemented"},
      {502, "BadGateway"},
      {503, "ServiceUnavailable"},
      {504, "GatewayTimeout"},
      {505, "HttpVersionNotSupported"},
      {506, "VariantAlsoNegotiates"},
      {507, "InsufficientStorage"},
      {508, "LoopDetected"},
      {510, "NotExtended"},
      {511, "NetworkAuthenticationRequired"},
  }};
  // The binary search needs the table sorted by code. An unlisted code falls back to its number:
  // 418 stops at the entry for 421, does not match and returns "418".
  const auto found = std::lower_bound(Names.begin(), Names.end(), statusCode,
                                      [](const auto& entry, long code) { return entry.first < code; });
  if (found != Names.end() && found->first == statusCode) return std::string(found->second);
  return std::to_string(statusCode);
}

}  // namespace OrvModel
