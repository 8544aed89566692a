#pragma once

#include "core/Component.h"
#include "core/JsonHelper.h"
#include "core/Object.h"
#include "core/SystemKinds.h"
#include "core/Task.h"

#include <boost/json/object.hpp>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace OrvModel {

// One HTTP client: runs its transfers on the engine's shared web worker thread (Engine::WebRequest,
// libcurl) and resumes their awaiters at the main thread's next drain. Defined with the component.
class HttpClient;

// Awaitable HTTP requests whose JSON replies are read into typed records: a GET, and a POST of a
// form. Requests start on the main thread, may overlap, and resume their awaiter on the main
// thread (at the main-thread context's next drain). A transfer failure (name resolution,
// connection, time-out) fails the request with the transfer's error text; a reply outside 200..299
// fails it with "HttpClient GetAsync Error <status name>" or "HttpClient PostAsync Error <status
// name>" without reading the body; a body that is not JSON for T fails it with the JSON mapper's
// error. Disposing the component fails the requests still running.
class HttpClientComponent : public Component {
 public:
  // Created when the component wakes, released when it is disposed. Platform defaults: no base
  // address, no default headers, a time-out of DefaultTimeoutSeconds per request.
  std::shared_ptr<HttpClient> Client;

  // Whole-request time limit of a new client.
  static constexpr long DefaultTimeoutSeconds = 100;
  // Largest reply body accepted; a larger one fails the request.
  static constexpr std::size_t MaxBodyBytes = 64 * 1024 * 1024;

  // GETs requestUri and reads the body as a T (then T's EndInit, if it has one).
  template <class T>
  Task<T> GetAsync(std::string requestUri) {
    const std::string body = co_await GetStringAsync(std::move(requestUri));
    co_return ReadReply<T>(body);
  }

  // POSTs the parameters as a form (see EncodeForm) and reads the body as a T (then its EndInit).
  // Build values of any type with JsonHelper::ToJsonValue; no map, or an empty one, posts an empty
  // form.
  template <class T>
  Task<T> PostAsync(std::string requestUri, std::optional<boost::json::object> parameters = std::nullopt) {
    const std::string body = co_await PostFormAsync(std::move(requestUri), EncodeForm(parameters));
    co_return ReadReply<T>(body);
  }

  // GETs requestUri; yields the body text of a 2xx reply.
  Task<std::string> GetStringAsync(std::string requestUri);
  // POSTs an encoded form as "application/x-www-form-urlencoded"; yields the body of a 2xx reply.
  Task<std::string> PostFormAsync(std::string requestUri, std::string form);

  // The form of a parameter map: for each key in the map's order, key=value where the value is
  // the parameter's JSON text (a text keeps its quotes, a number is its digits), both
  // percent-encoded (every byte but letters, digits and "-._~"), pairs joined by '&'.
  static std::string EncodeForm(const std::optional<boost::json::object>& parameters);
  // The symbolic name of an HTTP status code in PascalCase ("NotFound" for 404, "OK" for 200);
  // the decimal number for a code without a registered name.
  static std::string StatusName(long statusCode);

  // Reads a reply body as a T with the JSON mapper, then runs T's EndInit when it has one.
  template <class T>
  static T ReadReply(const std::string& body) {
    T value = JsonHelper::FromJson<T>(body);
    // The mapper already initialised Objects (and Refs to them).
    if constexpr (!std::is_base_of_v<Object, T> && requires { value.EndInit(); }) value.EndInit();
    return value;
  }

  // Creates the client.
  void Awake();
  // Releases the client: its unfinished requests fail.
  void Destroy();
};

// Creates the HTTP client when the component wakes.
class HttpClientComponentAwakeSystem : public AwakeSystem<HttpClientComponent> {
 public:
  void Awake(HttpClientComponent* self) override { self->Awake(); }
};

// Releases the HTTP client when the component is disposed.
class HttpClientComponentDestroySystem : public DestroySystem<HttpClientComponent> {
 public:
  void Destroy(HttpClientComponent* self) override { self->Destroy(); }
};

}  // namespace OrvModel
