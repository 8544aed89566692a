/*
 * Runs HttpClientComponent against a real HTTP server on the loopback address and checks what its
 * awaited requests deliver or throw. Capture wraps a request in a coroutine that stores its value
 * or exception text in an Outcome, while the test thread keeps updating the synchronization
 * context until that Outcome is marked done. The server's handlers run on other threads, so the
 * requests they record and the /slow handshake share one mutex and condition variable. One last
 * test checks the naming of status codes and needs no server.
 */
#include "core/ComponentFactory.h"
#include "core/CoreTypes.h"
#include "core/Exception.h"
#include "core/OneThreadSynchronizationContext.h"
#include "net/http/HttpClientComponent.h"
#include "net/http/HttpResult.h"
#include "net/records/NetConfigTypes.h"
#include "support/FrameworkFixture.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
// The test server's library is built without ThreadSanitizer: the tool cannot see how its worker
// threads publish lazily built statics to each other and reports them as races. Nothing of the
// runtime's own code runs in those frames.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
#endif

namespace {

using namespace OrvModel;

struct Payload {
  std::string Name;
  int32_t Count = 0;
};
BOOST_DESCRIBE_STRUCT(Payload, (), (Name, Count))

// A reply record with the two-step initialisation, counting its EndInit calls.
class Counter : public Object {
 public:
  int32_t Value = 0;
  int endInits = 0;
  void EndInit() override { ++endInits; }
  // Only Value is described, so endInits stays out of the JSON and counts nothing but calls of
  // EndInit.
  BOOST_DESCRIBE_CLASS(Counter, (Object), (Value), (), ())
};

// A plain record (no Object) that has an EndInit of its own.
struct Derived {
  int32_t Value = 0;
  int32_t Twice = 0;
  // Shows that the call came after the members were read: a Value of 21 gives 42, while a call
  // before reading would leave 0.
  void EndInit() { Twice = Value * 2; }
};
BOOST_DESCRIBE_STRUCT(Derived, (), (Value))

// What the server saw of one request.
struct Seen {
  std::string method;
  std::string body;
  std::string contentType;
  std::multimap<std::string, std::string> params;
};

// An HTTP server on 127.0.0.1 and an ephemeral port with the routes the tests use.
class TestServer {
 public:
  TestServer() {
    server_.Get("/ok", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"code": 7, "status": true, "msg": "你好", "data": {"Name": "cat", "Count": 3}})",
                           "application/json");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      // Not valid JSON, so a client that parsed the body before looking at the status would report
      // a parse error instead of the status name.
      response.set_content("{ this is no JSON", "text/plain");
    });
    server_.Get("/text", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("not json", "text/plain");
    });
    server_.Get("/wrong", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"code": "seven"})", "application/json");
    });
    server_.Get("/value", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"Value": 21})", "application/json");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/value");
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      slowArrived_ = true;
      changed_.notify_all();
      // The wait gives up mutex_ while it blocks, so WaitForSlow and ReleaseSlow can take it. The
      // time limit ends the handler even if nobody releases it.
      changed_.wait_for(lock, std::chrono::seconds(5), [this] { return slowReleased_; });
      response.set_content(R"({"Value": 1})", "application/json");
    });
    server_.Post("/form", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.set_content(R"({"Value": 5})", "application/json");
    });
    server_.Post("/fail", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.status = 503;
      // This body would read well as a Counter, so only the status can make the request fail.
      response.set_content(R"({"Value": 5})", "application/json");
    });
    // One request per connection: no worker thread stays tied to an idle connection that a client
    // keeps open.
    server_.set_keep_alive_max_count(1);
    // Binding on this thread, before the listener thread exists, means port_ is final before Url
    // can read it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Polls for about a second at most (500 times 2 ms) until the server accepts connections, so
    // that no test runs ahead of it.
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~TestServer() {
    // The order matters: a /slow handler still waiting is let go first, then stop makes
    // listen_after_bind return, and only then can the join finish. A std::thread destroyed while
    // joinable would end the process.
    ReleaseSlow();
    server_.stop();
    thread_.join();
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Returns a copy made under the lock, so a test can walk it while handlers may still append.
  std::vector<Seen> Requests() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Waits (bounded) until a request reached /slow.
  bool WaitForSlow() {
    std::unique_lock lock(mutex_);
    // The predicate reads the flag, so an arrival before this call is not missed. Returns false
    // when five seconds pass without one.
    return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return slowArrived_; });
  }
  void ReleaseSlow() {
    std::lock_guard lock(mutex_);
    // The flag stays set, so later /slow requests are answered at once.
    slowReleased_ = true;
    changed_.notify_all();
  }

 private:
  void Record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    // Copies everything, because the request belongs to the server and ends with the handler. The
    // server has already decoded the form fields into params, so tests can compare the raw body
    // with its decoded form.
    seen_.push_back(Seen{request.method, request.body, request.get_header_value("Content-Type"),
                         {request.params.begin(), request.params.end()}});
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool slowArrived_ = false;
  bool slowReleased_ = false;
  std::vector<Seen> seen_;
};

// How an awaited request ended.
template <class T>
struct Outcome {
  // A plain bool is enough because the coroutine resumes on the same thread that polls it.
  bool done = false;
  std::optional<T> value;
  std::string error;
  std::thread::id resumedOn;
};

// Turns a thrown exception into text, so a failed request can be checked like a successful one.
// The outcome is held by reference across the suspension and must stay in place until done is set.
template <class T>
Task<> Capture(Task<T> task, Outcome<T>& outcome) {
  try {
    outcome.value.emplace(co_await task);
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  outcome.resumedOn = std::this_thread::get_id();
  // Set last, so whoever sees it true finds the other fields complete.
  outcome.done = true;
}

// A port on the loopback address that was just bound and closed again: nothing listens there.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The port was left at zero, so bind let the system choose one; getsockname writes that choice
  // back into address, in network byte order.
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(fd);
  return ntohs(address.sin_port);
}

class HttpClientComponentTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    // The server is a fixture member and is already listening here. The context is installed and
    // the record types are registered before the component is created, so both are in place when
    // it wakes.
    FrameworkFixture::SetUp();
    context.Install();
    Assembly types("Test");
    types.Append(CoreTypes()).Append(NetConfigTypes());
    RegisterModule(std::move(types));
    http = ComponentFactory::Create<HttpClientComponent>();
  }

  // Drains the main-thread context until `done` or five seconds have passed.
  bool Drive(const bool& done) {
    // The flag is taken by reference because it changes during the loop: Update runs the queued
    // continuations on this thread, and one of them sets it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      context.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done;
  }

  template <class T>
  Outcome<T> Await(Task<T> task) {
    Outcome<T> outcome;
    // Lets a test, which is no coroutine itself, run a task to its end. A timeout is recorded as a
    // test failure, and the outcome then has neither value nor error.
    Capture(std::move(task), outcome).Detach();
    EXPECT_TRUE(Drive(outcome.done)) << "the request did not end in time";
    return outcome;
  }

  OneThreadSynchronizationContext context;
  TestServer server;
  HttpClientComponent* http = nullptr;
};

TEST_F(HttpClientComponentTest, GetReadsTheReplyEnvelopeAndResumesOnTheMainThread) {
  ASSERT_NE(http->Client, nullptr) << "created when the component woke";
  auto outcome = Await(http->GetAsync<HttpResult<Payload>>(server.Url("/ok")));
  ASSERT_TRUE(outcome.value) << outcome.error;
  EXPECT_EQ(outcome.value->code, 7);
  EXPECT_TRUE(outcome.value->status);
  EXPECT_EQ(outcome.value->msg, "你好");
  EXPECT_EQ(outcome.value->data.Name, "cat");
  EXPECT_EQ(outcome.value->data.Count, 3);
  // The test thread is the one that calls Update, so equal ids show that the reply came back
  // through the context and not on a network thread.
  EXPECT_EQ(outcome.resumedOn, std::this_thread::get_id());
}

TEST_F(HttpClientComponentTest, ANonSuccessStatusFailsWithItsNameWithoutReadingTheBody) {
  auto get = Await(http->GetAsync<HttpResult<Payload>>(server.Url("/missing")));
  EXPECT_FALSE(get.value);
  EXPECT_EQ(get.error, "HttpClient GetAsync Error NotFound");

  auto post = Await(http->PostAsync<Counter>(server.Url("/fail")));
  EXPECT_FALSE(post.value);
  EXPECT_EQ(post.error, "HttpClient PostAsync Error ServiceUnavailable");
}

// The two requests fail at different stages: /text is not JSON at all, while /wrong parses but
// holds a string where the record has a number, so that error can name the member.
TEST_F(HttpClientComponentTest, ABodyThatIsNotJsonForTheRecordFails) {
  auto text = Await(http->GetAsync<HttpResult<Payload>>(server.Url("/text")));
  EXPECT_FALSE(text.value);
  EXPECT_NE(text.error.find("malformed JSON text"), std::string::npos) << text.error;

  auto wrong = Await(http->GetAsync<HttpResult<Payload>>(server.Url("/wrong")));
  EXPECT_FALSE(wrong.value);
  EXPECT_EQ(wrong.error, "member \"code\": expected an integer, got \"seven\"");
}

TEST_F(HttpClientComponentTest, EndInitRunsOnceOnTheRecordRead) {
  auto object = Await(http->GetAsync<Counter>(server.Url("/value")));
  ASSERT_TRUE(object.value) << object.error;
  EXPECT_EQ(object.value->Value, 21);
  // Zero would mean that EndInit was skipped, two that it was run again on the same record.
  EXPECT_EQ(object.value->endInits, 1);

  auto plain = Await(http->GetAsync<Derived>(server.Url("/moved")));
  ASSERT_TRUE(plain.value) << plain.error;
  EXPECT_EQ(plain.value->Twice, 42) << "a plain record's EndInit ran (after following the redirect)";
}

TEST_F(HttpClientComponentTest, PostSendsEachParameterAsItsJsonTextInAForm) {
  boost::json::object parameters;
  parameters["a"] = "abc";
  parameters["b"] = 3;
  parameters["c d&e"] = JsonHelper::ToJsonValue(Payload{"猫 = cat", 1});
  auto outcome = Await(http->PostAsync<Counter>(server.Url("/form"), parameters));
  ASSERT_TRUE(outcome.value) << outcome.error;
  EXPECT_EQ(outcome.value->Value, 5);
  EXPECT_EQ(outcome.value->endInits, 1);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const Seen& seen = requests[0];
  EXPECT_EQ(seen.contentType, "application/x-www-form-urlencoded");
  // Finding the text at position 0 makes this a prefix check. It fixes the order of the fields and
  // the escapes: a quote becomes %22, a space %20 and not a plus sign, and an ampersand %26. The
  // record's own text is compared in decoded form below.
  EXPECT_EQ(seen.body.rfind("a=%22abc%22&b=3&c%20d%26e=", 0), 0u) << seen.body;
  ASSERT_EQ(seen.params.size(), 3u);
  EXPECT_EQ(seen.params.find("a")->second, "\"abc\"") << "a text keeps its JSON quotes";
  EXPECT_EQ(seen.params.find("b")->second, "3");
  // The value contains an equals sign and non-ASCII text; both survive only if the value was
  // escaped as a whole.
  EXPECT_EQ(seen.params.find("c d&e")->second, R"({"Name":"猫 = cat","Count":1})");
}

TEST_F(HttpClientComponentTest, NoOrAnEmptyParameterMapPostsAnEmptyForm) {
  auto none = Await(http->PostAsync<Counter>(server.Url("/form")));
  // Leaving the argument out and passing an empty object must produce the same request, so the
  // loop below holds both to one set of checks.
  auto empty = Await(http->PostAsync<Counter>(server.Url("/form"), boost::json::object{}));
  EXPECT_TRUE(none.value) << none.error;
  EXPECT_TRUE(empty.value) << empty.error;
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const Seen& seen : requests) {
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "");
    EXPECT_TRUE(seen.params.empty());
    EXPECT_EQ(seen.contentType, "application/x-www-form-urlencoded");
  }
}

TEST_F(HttpClientComponentTest, OverlappingRequestsAllComplete) {
  // Within the test server's listen backlog of 5, so that no connection waits for a SYN resend.
  constexpr int Count = 5;
  // Sized once and never resized, because each coroutine keeps a reference to its element.
  std::vector<Outcome<Counter>> outcomes(Count);
  // All five are started before the first Update, so none can finish before the others have begun.
  for (auto& outcome : outcomes) Capture(http->GetAsync<Counter>(server.Url("/value")), outcome).Detach();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto allDone = [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.done; }); };
  while (!allDone() && std::chrono::steady_clock::now() < deadline) {
    context.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(outcome.value) << outcome.error;
    EXPECT_EQ(outcome.value->Value, 21);
  }
}

TEST_F(HttpClientComponentTest, TransportFailuresFailTheRequestNamingIt) {
  const int port = ClosedPort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  auto refused = Await(http->GetAsync<Counter>(url));
  EXPECT_FALSE(refused.value);
  // Only the start is fixed, with the method and the full address; the reason after the colon is
  // left open.
  EXPECT_EQ(refused.error.rfind("HttpClient GET " + url + ": ", 0), 0u) << refused.error;

  auto scheme = Await(http->GetAsync<Counter>("file:///etc/hostname"));
  EXPECT_FALSE(scheme.value) << "only web addresses are fetched";
}

TEST_F(HttpClientComponentTest, DisposingTheComponentFailsItsUnfinishedRequests) {
  Outcome<Counter> outcome;
  Capture(http->GetAsync<Counter>(server.Url("/slow")), outcome).Detach();
  // Once the handler holds the request, it is certainly in flight: Dispose meets neither an unsent
  // request nor one already answered.
  ASSERT_TRUE(server.WaitForSlow());
  http->Dispose();
  EXPECT_EQ(http->Client, nullptr) << "released when disposed";
  // The waiting coroutine gets its failure from a later Update, so none of its code runs while the
  // component is being taken down.
  EXPECT_FALSE(outcome.done) << "never resumed inside Dispose";
  ASSERT_TRUE(Drive(outcome.done));
  EXPECT_FALSE(outcome.value);
  EXPECT_NE(outcome.error.find("the HTTP client was released before the reply"), std::string::npos) << outcome.error;

  // A request started after Dispose also ends with an error, and a different one from the request
  // that was cut off.
  auto late = Await(http->GetAsync<Counter>(server.Url("/value")));
  EXPECT_NE(late.error.find("no HTTP client"), std::string::npos) << late.error;
}

// Words are joined with each one capitalised, so the protocol's name in 505 appears as Http, yet
// the phrase for 200 keeps both capitals.
TEST(HttpClientComponentStatusTest, StatusNamesArePascalCaseReasonPhrases) {
  EXPECT_EQ(HttpClientComponent::StatusName(200), "OK");
  EXPECT_EQ(HttpClientComponent::StatusName(404), "NotFound");
  EXPECT_EQ(HttpClientComponent::StatusName(500), "InternalServerError");
  EXPECT_EQ(HttpClientComponent::StatusName(505), "HttpVersionNotSupported");
  EXPECT_EQ(HttpClientComponent::StatusName(100), "Continue");
  EXPECT_EQ(HttpClientComponent::StatusName(511), "NetworkAuthenticationRequired");
  EXPECT_EQ(HttpClientComponent::StatusName(299), "299") << "unnamed codes are their number";
  EXPECT_EQ(HttpClientComponent::StatusName(0), "0");
}

}  // namespace
