/*
 * Exercises downloading with an on-disk cache against a real HTTP server on the loopback address.
 * The server counts the requests for its bundle, so a test can tell a cache hit from a repeated
 * download. Each test gets its own server and its own cache folder, which is removed afterwards.
 * The tests fetch, wait by polling, then compare the body, the error, the origin of the data and
 * the files left in the cache folder.
 */
#include "platform/engine/web/WebFetch.h"

#include "platform/engine/host/Console.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Engine::WebFetch;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Returns false at the deadline instead of hanging, so a fetch that never ends fails its test. The
// steady clock keeps the deadline unaffected by changes to the system time.
bool WaitDone(const WebFetch& fetch, std::chrono::milliseconds deadline = 5000ms) {
  const auto end = Clock::now() + deadline;
  while (!fetch.isDone()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A content server on 127.0.0.1 (ephemeral port) that counts the requests for each file.
class ContentServer {
 public:
  ContentServer() {
    // Writing to a connection that the client has closed raises SIGPIPE, which would by default
    // end the whole test process.
    std::signal(SIGPIPE, SIG_IGN);
    // One request per connection, so that stopping never waits for an idle kept-alive connection.
    server_.set_keep_alive_max_count(1);
    server_.Get("/bundle", [this](const httplib::Request&, httplib::Response& res) {
      ++bundleHits_;
      // The explicit length of 12 keeps the zero byte in the middle: 6 letters, the zero and 5
      // letters. Without it the string would end after "bundle".
      res.set_content(std::string("bundle\0bytes", 12), "application/octet-stream");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server_.Get("/drop", [](const httplib::Request&, httplib::Response& res) {
      // Promises 1000 bytes but delivers 7. The provider is called again at offset 7 and returns
      // false, which breaks the response off.
      res.set_content_provider(1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
        return offset == 0 && sink.write("partial", 7);
      });
    });
    // Binding happens before the thread starts, so the port is known to the constructor.
    // Connections are accepted only once the thread listens, hence the wait below.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto end = Clock::now() + 5s;
    while (!server_.is_running() && Clock::now() < end) std::this_thread::sleep_for(1ms);
  }
  ~ContentServer() { Stop(); }

  // May be called more than once: a test can stop the server early and the destructor calls this
  // again. The joinable check skips the second join, which would otherwise throw.
  void Stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Port() const { return port_; }
  int BundleHits() const { return bundleHits_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Incremented on the server's threads and read by the test thread, so it has to be atomic.
  std::atomic<int> bundleHits_{0};
};

// Built with a length for the same reason as the served body, so comparisons cover the bytes after
// the zero as well.
const std::string BundleBody("bundle\0bytes", 12);

class WebFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(server_.Port(), 0);
    // The clock value keeps runs apart. The folder itself is not created here, so a caching fetch
    // has to create it. The parent level gives tests a place for other files and is what TearDown
    // removes.
    cache_ = fs::temp_directory_path() /
             ("orv-webfetch-" + std::to_string(Clock::now().time_since_epoch().count())) / "cache";
  }
  void TearDown() override { fs::remove_all(cache_.parent_path()); }

  // A timeout is recorded as a failure but the fetch is still returned, so callers get a valid
  // pointer in either case.
  std::shared_ptr<WebFetch> FetchDone(const std::string& path, const std::string& hash) {
    auto fetch = WebFetch::Fetch(server_.Url(path), hash, cache_.string());
    EXPECT_TRUE(WaitDone(*fetch)) << path;
    return fetch;
  }

  std::vector<std::string> CacheFiles() const {
    std::vector<std::string> names;
    // A folder that was never created counts as empty; iterating over it would throw.
    if (!fs::exists(cache_)) return names;
    for (const auto& entry : fs::directory_iterator(cache_)) names.push_back(entry.path().filename().string());
    return names;
  }

  ContentServer server_;
  fs::path cache_;
};

TEST_F(WebFetchTest, FirstFetchDownloadsAndCachesThenTheCacheServesWithoutNetwork) {
  auto first = FetchDone("/bundle", "v1");
  EXPECT_EQ(first->error(), "");
  EXPECT_FALSE(first->fromCache());
  EXPECT_EQ(first->text(), BundleBody);
  EXPECT_EQ(server_.BundleHits(), 1);
  // Comparing the whole listing also proves that no temporary file is left beside the entry.
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{WebFetch::CacheFileName(server_.Url("/bundle"), "v1")});

  // There is no waiting here on purpose: a cache hit must already be done when Fetch returns.
  auto again = WebFetch::Fetch(server_.Url("/bundle"), "v1", cache_.string());
  EXPECT_TRUE(again->isDone());
  EXPECT_TRUE(again->fromCache());
  EXPECT_EQ(again->text(), BundleBody);
  EXPECT_EQ(again->downloadProgress(), 1.0f);
  EXPECT_EQ(again->downloadedBytes(), BundleBody.size());
  EXPECT_EQ(server_.BundleHits(), 1);

  // The same URL with another hash is a separate entry, so it costs a second request and the first
  // file stays in place.
  auto otherHash = FetchDone("/bundle", "v2");
  EXPECT_FALSE(otherHash->fromCache());
  EXPECT_EQ(otherHash->text(), BundleBody);
  EXPECT_EQ(server_.BundleHits(), 2);
  EXPECT_EQ(CacheFiles().size(), 2u);

  const std::string url = server_.Url("/bundle");
  // With the server stopped, only the cache can supply the body.
  server_.Stop();
  auto offline = WebFetch::Fetch(url, "v1", cache_.string());
  EXPECT_TRUE(offline->isDone());
  EXPECT_EQ(offline->error(), "");
  EXPECT_EQ(offline->text(), BundleBody);
}

TEST_F(WebFetchTest, FailedDownloadStoresNothing) {
  // Covers both an error status, where a complete response arrives, and a transfer that breaks off
  // after some bytes.
  for (const std::string path : {"/missing", "/drop"}) {
    auto fetch = FetchDone(path, "v1");
    EXPECT_NE(fetch->error(), "") << path;
    EXPECT_FALSE(fetch->fromCache());
  }
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(WebFetchTest, DamagedOrForeignCacheFileIsIgnoredAndReplaced) {
  const std::string url = server_.Url("/bundle");
  FetchDone("/bundle", "v1");
  const fs::path entry = cache_ / WebFetch::CacheFileName(url, "v1");
  const auto size = fs::file_size(entry);

  // The entry still exists but is 3 bytes short, so its presence alone must not count as a hit.
  // The fetch has to download again and restore the full size.
  fs::resize_file(entry, size - 3);  // cut short
  auto repaired = FetchDone("/bundle", "v1");
  EXPECT_FALSE(repaired->fromCache());
  EXPECT_EQ(repaired->text(), BundleBody);
  EXPECT_EQ(fs::file_size(entry), size);

  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next fetch reads it.
  std::ofstream(entry, std::ios::binary | std::ios::trunc) << "not a cache entry";
  auto replaced = FetchDone("/bundle", "v1");
  EXPECT_FALSE(replaced->fromCache());
  // One request for the first fetch, one after the truncation and one after the overwrite.
  EXPECT_EQ(server_.BundleHits(), 3);
  EXPECT_TRUE(WebFetch::Fetch(url, "v1", cache_.string())->fromCache());
}

TEST_F(WebFetchTest, UnwritableCacheLogsAWarningAndStillDeliversTheBody) {
  fs::create_directories(cache_.parent_path());
  // A regular file stands where a folder would be needed, so creating the cache below it fails
  // whatever permissions the test runs with.
  std::ofstream(cache_.parent_path() / "plain-file") << "x";
  const std::string blocked = (cache_.parent_path() / "plain-file" / "cache").string();

  std::mutex mutex;
  std::vector<std::string> warnings;
  Engine::Console::SetEcho(false);
  // The listener refers to local variables and may be called from another thread, hence the lock.
  Engine::Console::SetListener([&](Engine::Severity severity, std::string_view text) {
    std::lock_guard lock(mutex);
    if (severity == Engine::Severity::Warning) warnings.emplace_back(text);
  });
  auto fetch = WebFetch::Fetch(server_.Url("/bundle"), "v1", blocked);
  const bool done = WaitDone(*fetch);
  // The listener is removed before the first ASSERT, which may return early and would leave it
  // pointing at destroyed locals.
  Engine::Console::SetListener(nullptr);
  Engine::Console::SetEcho(true);

  ASSERT_TRUE(done);
  EXPECT_EQ(fetch->error(), "");
  EXPECT_EQ(fetch->text(), BundleBody);
  std::lock_guard lock(mutex);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("not cached"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find(server_.Url("/bundle")), std::string::npos) << warnings[0];
}

TEST_F(WebFetchTest, CacheKeyDependsOnBothUrlAndHash) {
  EXPECT_EQ(WebFetch::CacheFileName("http://a/b", "h"), WebFetch::CacheFileName("http://a/b", "h"));
  EXPECT_NE(WebFetch::CacheFileName("http://a/b", "h"), WebFetch::CacheFileName("http://a/b", "i"));
  EXPECT_NE(WebFetch::CacheFileName("http://a/b", "h"), WebFetch::CacheFileName("http://a/c", "h"));
  // The split between URL and hash matters.
  EXPECT_NE(WebFetch::CacheFileName("http://a/bh", ""), WebFetch::CacheFileName("http://a/b", "h"));
  // No part of the URL reaches the file name.
  EXPECT_EQ(WebFetch::CacheFileName("../../etc/passwd", "x").find('/'), std::string::npos);
}

TEST_F(WebFetchTest, UncachedFetchAndArgumentErrors) {
  auto plain = WebFetch::Fetch(server_.Url("/bundle"));
  ASSERT_TRUE(WaitDone(*plain));
  EXPECT_EQ(plain->text(), BundleBody);
  EXPECT_FALSE(plain->fromCache());
  EXPECT_TRUE(CacheFiles().empty());

  EXPECT_THROW(WebFetch::Fetch(server_.Url("/bundle"), "v1", ""), std::invalid_argument);
}

TEST_F(WebFetchTest, DisposeFreesTheBodyAndIsIdempotent) {
  FetchDone("/bundle", "v1");
  auto cached = WebFetch::Fetch(server_.Url("/bundle"), "v1", cache_.string());
  ASSERT_TRUE(cached->fromCache());
  cached->Dispose();
  cached->Dispose();
  EXPECT_TRUE(cached->bytes().empty());

  // No entry exists for this hash, so a download is started. The checks hold whether or not it has
  // finished by the time Dispose runs.
  auto downloading = WebFetch::Fetch(server_.Url("/bundle"), "v2", cache_.string());
  downloading->Dispose();
  EXPECT_TRUE(downloading->isDone());
  EXPECT_TRUE(downloading->bytes().empty());
}

}  // namespace
