/*
 * Exercises HTTP, HTTPS and file requests from Send to completion, abort, timeout or shutdown. A
 * local server offers one route for each behaviour, such as slow, broken, oversized or endless
 * bodies, and the tests choose a route by URL. Most tests configure a request, send it and poll
 * until it is done, then check error, status and body. The server and the transfers run on other
 * threads, so shared flags are atomic and waits have deadlines. The last test replaces the network
 * with a callback that answers inside Send.
 */
#include "platform/engine/web/WebRequest.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Engine::WebRequest;

#if defined(__SANITIZE_THREAD__)
// The test server's library is built without ThreadSanitizer: the tool cannot see how its worker
// threads publish lazily built statics to each other and reports them as races. Nothing of the
// engine's own code runs in those frames.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The slow body is 20 chunks of 1000 bytes. At 40 ms a chunk it takes about 0.8 s, long enough to
// observe progress.
constexpr size_t SlowChunk = 1000;
constexpr size_t SlowChunks = 20;
// 2097152 bytes, twice the limit used in the body size test and exactly 32 chunks of 64 KiB.
constexpr size_t BigSize = 2 * 1024 * 1024;

// Polls until the request is done or the deadline passes.
bool WaitDone(const WebRequest& request, std::chrono::milliseconds deadline = 5000ms) {
  const auto end = Clock::now() + deadline;
  while (!request.isDone()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Settings are applied before Send because later changes are rejected. A timeout is recorded as a
// failure and the request is returned anyway.
std::shared_ptr<WebRequest> Fetch(const std::string& url, uint64_t maxBody = WebRequest::DefaultMaxBodySize) {
  auto request = WebRequest::Get(url);
  request->SetMaxBodySize(maxBody);
  request->Send();
  EXPECT_TRUE(WaitDone(*request)) << url;
  return request;
}

// An HTTP server on 127.0.0.1 with an ephemeral port, serving the cases below from its own thread.
class TestServer {
 public:
  TestServer() {
    // A client that aborts leaves the server writing to a closed connection. Ignoring the signal
    // turns that into a failed write, which the /hang route relies on.
    std::signal(SIGPIPE, SIG_IGN);
    // One request per connection, so that stopping never waits for an idle kept-alive connection.
    server_.set_keep_alive_max_count(1);
    server_.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello world", "text/plain"); });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
    // Redirects to itself, so the transfer can only end when the client gives up.
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server_.Get("/to-file", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file://" + secretFile_);
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // The total length is announced up front, which lets the client work out a fraction while
      // the body arrives.
      res.set_content_provider(SlowChunk * SlowChunks, "application/octet-stream",
                               [this](size_t, size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(40ms);
                                 const std::string chunk(SlowChunk, 's');
                                 // Returning false once the server is stopping cuts the response
                                 // short, so Stop need not wait for the remaining chunks.
                                 return sink.write(chunk.data(), chunk.size()) && !stopping_;
                               });
    });
    // Announces 1000 bytes, sends 400 and closes the connection.
    server_.Get("/drop", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
        // The second call comes at offset 400 and fails, which leaves 600 of the 1000 bytes
        // unsent.
        if (offset > 0) return false;
        const std::string part(400, 'd');
        return sink.write(part.data(), part.size());
      });
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(BigSize, 'b'), "application/octet-stream");
    });
    server_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      // A chunked response carries no total length, so a client can detect an oversized body only
      // by counting the bytes as they arrive.
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= BigSize) {
          // Marks the regular end of the body; without it the chunked response would have no
          // terminator.
          sink.done();
          return true;
        }
        const std::string chunk(64 * 1024, 'c');
        return sink.write(chunk.data(), chunk.size());
      });
    });
    // Trickles one byte every 50 ms for up to 5 s; notes when a write fails (the client left).
    server_.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      // One call of the provider runs the whole trickle. The announced size is far above what 5 s
      // can deliver, so the transfer cannot complete normally.
      res.set_content_provider(1000000, "application/octet-stream", [this](size_t, size_t, httplib::DataSink& sink) {
        const auto end = Clock::now() + 5s;
        while (!stopping_ && Clock::now() < end) {
          if (!sink.write("h", 1)) {
            // A failed write is how the server learns that the client has closed the connection.
            // Tests read this flag to confirm that an abort reached the network.
            clientGone_ = true;
            return false;
          }
          std::this_thread::sleep_for(50ms);
        }
        return false;
      });
    });
    // The port is fixed before the listening thread starts, and the loop below holds the
    // constructor until the server is running, for at most 5 s.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto end = Clock::now() + 5s;
    while (!server_.is_running() && Clock::now() < end) std::this_thread::sleep_for(1ms);
  }

  ~TestServer() { Stop(); }

  void Stop() {
    // Set before the server is stopped, so that streaming handlers leave their loops. Otherwise
    // the join could wait until /hang reaches its own 5 s limit.
    stopping_ = true;
    server_.stop();
    // Skips the join on a repeated call, since a test may stop the server before the destructor
    // does.
    if (thread_.joinable()) thread_.join();
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Port() const { return port_; }
  bool ClientGone() const { return clientGone_; }
  void SetSecretFile(std::string path) { secretFile_ = std::move(path); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Both flags cross between the test thread and the server's handler threads.
  std::atomic<bool> stopping_{false};
  std::atomic<bool> clientGone_{false};
  std::string secretFile_ = "/etc/hostname";
};

class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(server_.Port(), 0); }
  TestServer server_;
};

TEST_F(WebRequestTest, OkBodyIsDeliveredAsBytesAndText) {
  auto request = Fetch(server_.Url("/ok"));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->text(), "hello world");
  const std::string expected = "hello world";
  EXPECT_EQ(request->data(), std::vector<uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ(request->downloadedBytes(), 11u);
  EXPECT_EQ(request->downloadProgress(), 1.0f);
}

TEST_F(WebRequestTest, NothingHappensBeforeSend) {
  auto request = WebRequest::Get(server_.Url("/ok"));
  // Gives a request that wrongly starts by itself time to finish, so that the next check would
  // notice it.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(request->isDone());
  EXPECT_TRUE(request->bytes().empty());
  request->Send();
  request->Send();  // a second Send does nothing
  ASSERT_TRUE(WaitDone(*request));
  EXPECT_EQ(request->text(), "hello world");
}

TEST_F(WebRequestTest, ErrorStatusIsAnErrorAndKeepsTheBody) {
  auto request = Fetch(server_.Url("/missing"));
  // The status becomes the error text while the body stays readable, so callers can still show
  // what the server said.
  EXPECT_EQ(request->error(), "HTTP 404");
  EXPECT_EQ(request->responseCode(), 404);
  EXPECT_EQ(request->text(), "not here");
}

TEST_F(WebRequestTest, RedirectIsFollowed) {
  auto request = Fetch(server_.Url("/redirect"));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->text(), "hello world");
}

TEST_F(WebRequestTest, FailingTransfersReportCurlsReason) {
  struct Case {
    std::string path;
    std::string errorPart;
  };
  const std::vector<Case> cases = {
      {"/drop", "transfer closed with 600 bytes remaining"},
      {"/loop", "redirects"},
      // A server must not be able to send us to a local file.
      {"/to-file", "file"},
  };
  for (const auto& c : cases) {
    auto request = Fetch(server_.Url(c.path));
    EXPECT_NE(request->error().find(c.errorPart), std::string::npos) << c.path << ": " << request->error();
  }
}

TEST_F(WebRequestTest, ProgressRisesWhileABodyArrives) {
  auto request = WebRequest::Get(server_.Url("/slow"));
  request->Send();
  std::vector<float> seen;
  const auto end = Clock::now() + 5s;
  // Samples every 10 ms while a chunk arrives about every 40 ms, so many samples fall between the
  // start and the end.
  while (!request->isDone() && Clock::now() < end) {
    seen.push_back(request->downloadProgress());
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->downloadedBytes(), SlowChunk * SlowChunks);
  EXPECT_EQ(request->downloadProgress(), 1.0f);
  bool between = false;
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_GE(seen[i], 0.0f);
    EXPECT_LE(seen[i], 1.0f);
    if (i > 0) {
      // Progress may stay level between chunks but must not fall.
      EXPECT_GE(seen[i], seen[i - 1]);
    }
    between = between || (seen[i] > 0.0f && seen[i] < 1.0f);
  }
  EXPECT_TRUE(between) << "no progress between 0 and 1 seen in " << seen.size() << " polls";
}

TEST_F(WebRequestTest, BodyOverTheLimitIsAnError) {
  // The first path announces its length and the second doesn't, so the limit has to hold in both
  // cases. The partial body is dropped as well.
  for (const std::string path : {"/big", "/big-chunked"}) {
    auto request = Fetch(server_.Url(path), 1024 * 1024);
    EXPECT_EQ(request->error(), "response body exceeds the limit of 1048576 bytes") << path;
    EXPECT_TRUE(request->bytes().empty()) << path;
  }
  // A body exactly as large as the limit is accepted; only a larger one is an error.
  auto fits = Fetch(server_.Url("/big"), BigSize);
  EXPECT_EQ(fits->error(), "");
  EXPECT_EQ(fits->bytes().size(), BigSize);
}

TEST_F(WebRequestTest, DisposeAbortsAnInFlightTransferAtOnce) {
  auto request = WebRequest::Get(server_.Url("/hang"));
  request->Send();
  const auto end = Clock::now() + 5s;
  while (request->downloadedBytes() == 0 && Clock::now() < end) std::this_thread::sleep_for(5ms);
  // At least one byte has arrived, so the abort below hits a running transfer and not one still
  // connecting.
  ASSERT_GT(request->downloadedBytes(), 0u);

  const auto before = Clock::now();
  request->Dispose();
  // The route would keep sending for up to 5 s, so a Dispose that waited for the transfer would
  // exceed this bound.
  EXPECT_LT(Clock::now() - before, 100ms);
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "aborted");
  EXPECT_TRUE(request->bytes().empty());

  // Nothing changes afterwards, and the server sees the connection go.
  const uint64_t received = request->downloadedBytes();
  // The server notices the closed connection only when a later write fails, and it writes every 50
  // ms, so the flag needs some time to appear.
  const auto goneBy = Clock::now() + 3s;
  while (!server_.ClientGone() && Clock::now() < goneBy) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(server_.ClientGone());
  EXPECT_EQ(request->downloadedBytes(), received);
  EXPECT_EQ(request->error(), "aborted");
  request->Dispose();
}

TEST_F(WebRequestTest, DisposeIsSafeBeforeSendAfterDoneAndTwice) {
  auto unsent = WebRequest::Get(server_.Url("/ok"));
  unsent->Dispose();
  // Disposing already finished the request, so this Send must not start a transfer or change the
  // error.
  unsent->Send();
  EXPECT_TRUE(unsent->isDone());
  EXPECT_EQ(unsent->error(), "aborted");

  auto finished = Fetch(server_.Url("/ok"));
  finished->Dispose();
  finished->Dispose();
  EXPECT_TRUE(finished->isDone());
  // Disposing after success frees the body but does not turn the result into an abort.
  EXPECT_EQ(finished->error(), "");
  EXPECT_TRUE(finished->bytes().empty());

  // Dropping the last reference while in flight disposes the request.
  auto dropped = WebRequest::Get(server_.Url("/hang"));
  dropped->Send();
  const auto started = Clock::now() + 5s;
  while (dropped->downloadedBytes() == 0 && Clock::now() < started) std::this_thread::sleep_for(5ms);
  ASSERT_GT(dropped->downloadedBytes(), 0u);
  // This gives up the test's only reference, so there is no request left to ask. The server's flag
  // shows that the transfer really ended.
  dropped.reset();
  const auto end = Clock::now() + 3s;
  while (!server_.ClientGone() && Clock::now() < end) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(server_.ClientGone());
}

TEST_F(WebRequestTest, TimeoutEndsAStalledTransfer) {
  auto request = WebRequest::Get(server_.Url("/hang"));
  // The route still sends a byte every 50 ms, so a timeout that watched only for silence would not
  // fire. The 4 s wait ends before the server would stop by itself.
  request->SetTimeout(1);
  request->Send();
  ASSERT_TRUE(WaitDone(*request, 4000ms));
  EXPECT_NE(request->error().find("timed out"), std::string::npos) << request->error();
}

TEST_F(WebRequestTest, SettingsAfterSendAreRejected) {
  auto request = WebRequest::Get(server_.Url("/ok"));
  // A bad value and a late call throw different types: invalid_argument is a logic_error, so it
  // could not pass for the runtime_error expected below.
  EXPECT_THROW(request->SetTimeout(-1), std::invalid_argument);
  request->Send();
  EXPECT_THROW(request->SetTimeout(5), std::runtime_error);
  EXPECT_THROW(request->SetMaxBodySize(10), std::runtime_error);
  EXPECT_THROW(request->SetOnSuccess(nullptr), std::runtime_error);
  EXPECT_TRUE(WaitDone(*request));
}

TEST_F(WebRequestTest, SuccessHandlerRunsBeforeDoneAndItsFailureFailsTheRequest) {
  std::atomic<size_t> handled{0};
  auto request = WebRequest::Get(server_.Url("/ok"));
  // The handler may run on another thread, hence the atomic. Its result is read as soon as the
  // request is done, so it must have finished by then.
  request->SetOnSuccess([&](const std::vector<uint8_t>& body) { handled = body.size(); });
  request->Send();
  ASSERT_TRUE(WaitDone(*request));
  EXPECT_EQ(handled, 11u);

  auto failing = WebRequest::Get(server_.Url("/ok"));
  // What the handler throws becomes the error of the request, although the transfer itself
  // succeeded.
  failing->SetOnSuccess([](const std::vector<uint8_t>&) { throw std::runtime_error("disk full"); });
  failing->Send();
  ASSERT_TRUE(WaitDone(*failing));
  EXPECT_EQ(failing->error(), "disk full");

  bool called = false;
  auto missing = WebRequest::Get(server_.Url("/missing"));
  missing->SetOnSuccess([&](const std::vector<uint8_t>&) { called = true; });
  missing->Send();
  ASSERT_TRUE(WaitDone(*missing));
  // An error status must not reach the success handler, even though a body arrived.
  EXPECT_FALSE(called);
}

TEST_F(WebRequestTest, ManyRequestsRunSideBySide) {
  std::vector<std::shared_ptr<WebRequest>> requests;
  for (int i = 0; i < 20; ++i) {
    // Even indexes take the short route and odd ones the slow route, so ten transfers of about 0.8
    // s overlap.
    requests.push_back(WebRequest::Get(server_.Url(i % 2 == 0 ? "/ok" : "/slow")));
    requests.back()->Send();
  }
  const auto start = Clock::now();
  for (auto& request : requests) {
    ASSERT_TRUE(WaitDone(*request));
    EXPECT_EQ(request->error(), "");
  }
  // Twenty 0.8 s bodies in sequence would take 8 s.
  EXPECT_LT(Clock::now() - start, 4s);
}

TEST_F(WebRequestTest, ShutdownEndsTransfersAndALaterSendRestartsTheWorker) {
  auto request = WebRequest::Get(server_.Url("/hang"));
  request->Send();
  WebRequest::Shutdown();
  // Checked without waiting: Shutdown must have finished the running requests by the time it
  // returns.
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "web requests shut down");
  WebRequest::Shutdown();

  // Shutting down is not final. Other tests in the same process depend on that, because the worker
  // is shared by all requests.
  auto later = Fetch(server_.Url("/ok"));
  EXPECT_EQ(later->text(), "hello world");
}

TEST_F(WebRequestTest, RefusedConnectionIsAnError) {
  // Starting and then stopping a server yields a port that was just free, with nothing listening
  // on it any more.
  TestServer gone;
  const std::string url = gone.Url("/ok");
  gone.Stop();
  auto request = Fetch(url);
  EXPECT_NE(request->error(), "");
  // No response was received, so there is no status to report.
  EXPECT_EQ(request->responseCode(), 0);
}

class WebRequestTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock value gives each test a folder of its own, which is removed with its contents in
    // TearDown.
    folder_ = std::filesystem::temp_directory_path() /
              ("orv-webrequest-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(WebRequestTempFolderTest, FileUrlsReadLocalFiles) {
  const auto path = folder_ / "Version.txt";
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // request reads it.
  std::ofstream(path, std::ios::binary) << "{\"Version\":3}";

  auto present = Fetch("file://" + path.string());
  EXPECT_EQ(present->error(), "");
  EXPECT_EQ(present->text(), "{\"Version\":3}");

  auto missing = Fetch("file://" + (folder_ / "absent.txt").string());
  // The message has to name the file, so that a missing one can be identified from the error
  // alone.
  EXPECT_NE(missing->error().find("absent.txt"), std::string::npos) << missing->error();
  EXPECT_TRUE(missing->bytes().empty());

  auto folder = Fetch("file://" + folder_.string());
  EXPECT_EQ(folder->error(), "file URL names a directory");
}

// Writes a freshly made self-signed certificate for 127.0.0.1 and its key as PEM files.
void WriteSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  // Valid from now for 3600 seconds, so expiry plays no part in the test.
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  // This pointer belongs to the certificate, so it is filled in place and not freed separately.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Using the subject as issuer makes the certificate self-signed.
  X509_set_issuer_name(cert, name);
  // Signing comes last because the signature covers the fields set above; changing one afterwards
  // would invalidate it.
  X509_sign(cert, key, EVP_sha256());
  FILE* certFile = std::fopen(certPath.c_str(), "w");
  PEM_write_X509(certFile, cert);
  std::fclose(certFile);
  FILE* keyFile = std::fopen(keyPath.c_str(), "w");
  PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(keyFile);
  X509_free(cert);
  EVP_PKEY_free(key);
}

TEST_F(WebRequestTempFolderTest, UntrustedCertificateIsRefused) {
  const std::string cert = (folder_ / "cert.pem").string();
  const std::string key = (folder_ / "key.pem").string();
  WriteSelfSignedCertificate(cert, key);
  // The certificate carries the address that the request uses and is within its dates. What it
  // lacks is an issuer the client trusts.
  httplib::SSLServer server(cert.c_str(), key.c_str());
  // Checked before the thread exists. An early return with a running, unjoined thread would
  // terminate the process.
  ASSERT_TRUE(server.is_valid());
  server.set_keep_alive_max_count(1);
  server.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });

  auto request = Fetch("https://127.0.0.1:" + std::to_string(port) + "/ok");
  // The thread uses the local server by reference, so it is stopped and joined before the function
  // can leave.
  server.stop();
  thread.join();
  EXPECT_NE(request->error().find("certificate"), std::string::npos) << request->error();
  EXPECT_TRUE(request->bytes().empty());
}

TEST(WebRequestProtocolTest, OnlyHttpHttpsAndFileAreAllowed) {
  for (const std::string url : {"ftp://127.0.0.1:1/x", "gopher://127.0.0.1:1/x", "dict://127.0.0.1:1/x",
                                "scp://127.0.0.1:1/x", "not a url"}) {
    auto request = Fetch(url);
    EXPECT_NE(request->error(), "") << url;
  }
  auto ftp = Fetch("ftp://127.0.0.1:1/x");
  // A generic failure is not enough here: the message has to mention the scheme that was refused.
  EXPECT_NE(ftp->error().find("ftp"), std::string::npos) << ftp->error();
}

// A local responder stands in for the network: answers arrive at Send() under the same rules
// as transfers (error statuses keep the body, the body limit and the success handler apply).
TEST(WebRequestLocalResponderTest, AnswersInPlaceOfTransfers) {
  std::vector<std::string> asked;
  // Chooses the answer by the end of the URL and records each question. An answer holds an error
  // text, a status and a body; returning no value leaves the request open.
  WebRequest::SetLocalResponder([&](const std::string& url) -> std::optional<WebRequest::LocalAnswer> {
    asked.push_back(url);
    if (url.ends_with("/silent")) return std::nullopt;
    if (url.ends_with("/missing")) return WebRequest::LocalAnswer{"", 404, {'n', 'o'}};
    if (url.ends_with("/refused")) return WebRequest::LocalAnswer{"Could not connect", 0, {'x'}};
    return WebRequest::LocalAnswer{"", 200, {'a', 'b', 'c', 'd'}};
  });
  // The responder is shared by all requests and refers to a local list. The destructor removes it
  // even when an ASSERT returns early, and runs before the list is destroyed because it was
  // declared later.
  struct Reset {
    ~Reset() { WebRequest::SetLocalResponder(nullptr); }
  } reset;

  // The .invalid domain is reserved and does not resolve, so an answer can only come from the
  // responder.
  auto ok = WebRequest::Get("http://nowhere.invalid/ok");
  EXPECT_FALSE(ok->isDone());
  ok->Send();
  // No polling is needed, because the answer is processed inside Send.
  ASSERT_TRUE(ok->isDone());
  EXPECT_EQ(ok->error(), "");
  EXPECT_EQ(ok->responseCode(), 200);
  EXPECT_EQ(ok->text(), "abcd");
  EXPECT_EQ(ok->downloadedBytes(), 4u);

  auto missing = WebRequest::Get("http://nowhere.invalid/missing");
  missing->Send();
  EXPECT_EQ(missing->error(), "HTTP 404");
  EXPECT_EQ(missing->text(), "no");

  auto refused = WebRequest::Get("http://nowhere.invalid/refused");
  refused->Send();
  EXPECT_EQ(refused->error(), "Could not connect");
  // The responder supplied a body of one byte, but an answer with an error text must not deliver
  // it.
  EXPECT_EQ(refused->text(), "");

  auto limited = WebRequest::Get("http://nowhere.invalid/ok");
  // The answer has 4 bytes, one more than allowed, so it is rejected just like an oversized
  // download.
  limited->SetMaxBodySize(3);
  limited->Send();
  EXPECT_EQ(limited->error(), "response body exceeds the limit of 3 bytes");
  EXPECT_EQ(limited->text(), "");

  bool done = false;
  auto failing = WebRequest::Get("http://nowhere.invalid/ok");
  failing->SetOnSuccess([](const std::vector<uint8_t>&) { throw std::runtime_error("disk full"); });
  // The done callback also runs after a failure, and it has run by the time Send returns.
  failing->SetOnDone([&] { done = true; });
  failing->Send();
  EXPECT_TRUE(done);
  EXPECT_EQ(failing->error(), "disk full");

  // Without an answer the request is under way until disposed.
  auto silent = WebRequest::Get("http://nowhere.invalid/silent");
  silent->Send();
  EXPECT_FALSE(silent->isDone());
  silent->Dispose();
  EXPECT_EQ(silent->error(), "aborted");
  // One question for each of the six requests sent; disposing the silent one asks nothing further.
  EXPECT_EQ(asked.size(), 6u);
}

}  // namespace
