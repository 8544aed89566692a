/*
 * Carries out HTTP requests as coroutines over the engine's web worker. The component's public
 * calls go to a shared client, which starts a transfer, suspends, and is resumed through the main
 * thread's synchronization context. The client then sorts out release, transfer errors and
 * replies, and the component turns any status outside 200..299 into an exception. Awake must run
 * before a request; Destroy releases the client, while suspended requests keep it alive until they
 * have finished.
 */
#include "net/http/HttpClientComponent.h"

#include "core/Exception.h"
#include "core/OneThreadSynchronizationContext.h"
#include "core/TaskCompletionSource.h"
#include "platform/engine/web/WebRequest.h"

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace OrvModel {

namespace {

const char* const ReleasedText = "the HTTP client was released before the reply";

// What a finished transfer hands back to the main thread.
struct HttpReply {
  long StatusCode = 0;
  std::string Body;
};

// Only web addresses are fetched (the shared web worker also reads file URLs for content).
bool IsWebAddress(std::string_view url) {
  auto startsWith = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

// Spelled-out ranges keep the result independent of the C locale, unlike isalnum.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes; a space (0x20)
// becomes "%20".
void AppendPercentEncoded(std::string& out, std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  for (const char ch : text) {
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

// The requests of one component, carried out by the engine's shared web worker; main thread only.
class HttpClient : public std::enable_shared_from_this<HttpClient> {
 public:
  // The parameters are taken by value because the coroutine outlives the calling expression, and
  // references could dangle after the first suspension.
  Task<HttpReply> SendAsync(std::string method, std::string url, std::string body) {
    // Keeps the client alive across the suspension, since Destroy may drop the component's pointer
    // meanwhile.
    auto self = shared_from_this();
    const std::string what = "HttpClient " + method + " " + url + ": ";
    if (!IsWebAddress(url)) throw Exception(what + "only http and https addresses are fetched");
    std::shared_ptr<Engine::WebRequest> request =
        method == "POST" ? Engine::WebRequest::Post(url, std::move(body), "application/x-www-form-urlencoded")
                         : Engine::WebRequest::Get(url);
    request->SetTimeout(static_cast<int>(HttpClientComponent::DefaultTimeoutSeconds));
    request->SetMaxBodySize(HttpClientComponent::MaxBodyBytes);
    // The end is handed to the main thread's next drain, never run inside the caller (Dispose
    // included).
    TaskCompletionSource<> ended;
    request->SetOnDone([ended]() mutable {
      // Without a context on the calling thread there is no queue to post to, so the awaiter is
      // completed directly.
      if (auto* context = OneThreadSynchronizationContext::Current()) {
        context->Add([ended]() mutable { ended.TrySetResult(); });
      } else {
        ended.TrySetResult();
      }
    });
    // Listed before Send, so that Release can reach the request from the moment it starts.
    inFlight_.push_back(request);
    request->Send();
    co_await ended.GetTask();
    // Finds nothing after Release, which has already emptied the list.
    std::erase(inFlight_, request);
    // Checked before the request's own error, so a released transfer is reported as a release and
    // not as whatever error the disposal left behind.
    if (released_) throw Exception(what + ReleasedText);
    const long status = request->responseCode();
    std::string error = request->error();
    // A status of 400 or above is a reply, judged by the caller; anything else failed.
    if (!error.empty() && status < 400) throw Exception(what + error);
    co_return HttpReply{status, request->text()};
  }

  // Ends every unfinished request; each fails at the next drain.
  void Release() {
    // Set before the requests are disposed, so that each coroutine sees it on resuming.
    released_ = true;
    // The loop runs over a local list, so a coroutine that resumes during it and erases from
    // inFlight_ cannot disturb the iteration.
    auto requests = std::move(inFlight_);
    inFlight_.clear();
    for (const auto& request : requests) request->Dispose();
  }

 private:
  std::vector<std::shared_ptr<Engine::WebRequest>> inFlight_;
  bool released_ = false;
};

void HttpClientComponent::Awake() { Client = std::make_shared<HttpClient>(); }

void HttpClientComponent::Destroy() {
  // Release has to come before the reset: the suspended coroutines own the client too, so dropping
  // this pointer alone would not end them.
  if (Client) Client->Release();
  Client.reset();
}

Task<std::string> HttpClientComponent::GetStringAsync(std::string requestUri) {
  if (!Client) throw InvalidOperationException("HttpClientComponent has no HTTP client (not awake, or disposed)");
  HttpReply reply = co_await Client->SendAsync("GET", std::move(requestUri), {});
  if (!IsSuccess(reply.StatusCode)) throw Exception("HttpClient GetAsync Error " + StatusName(reply.StatusCode));
  co_return std::move(reply.Body);
}

Task<std::string> HttpClientComponent::PostFormAsync(std::string requestUri, std::string form) {
  if (!Client) throw InvalidOperationException("HttpClientComponent has no HTTP client (not awake, or disposed)");
  HttpReply reply = co_await Client->SendAsync("POST", std::move(requestUri), std::move(form));
  if (!IsSuccess(reply.StatusCode)) throw Exception("HttpClient PostAsync Error " + StatusName(reply.StatusCode));
  co_return std::move(reply.Body);
}

// For example {"name":"Bob","n":5} gives name=%22Bob%22&n=5, the quotes being part of the JSON
// text. No map and an empty map both give an empty form.
std::string HttpClientComponent::EncodeForm(const std::optional<boost::json::object>& parameters) {
  std::string form;
  if (!parameters) return form;
  for (const auto& parameter : *parameters) {
    // After the first pair the form holds at least its '=', so this test works even when the first
    // key is empty.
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
  // The binary search needs the table in ascending code order, so a new entry must go in its
  // sorted place and the array size must grow with it.
  const auto found = std::lower_bound(Names.begin(), Names.end(), statusCode,
                                      [](const auto& entry, long code) { return entry.first < code; });
  // lower_bound yields the first code not below the wanted one: 299 lands on 300, fails the
  // comparison and comes back as "299".
  if (found != Names.end() && found->first == statusCode) return std::string(found->second);
  return std::to_string(statusCode);
}

}  // namespace OrvModel
