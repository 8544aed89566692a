#include "config/GlobalConfigComponent.h"
#include "content/BundleDownloaderComponent.h"
#include "content/MD5Helper.h"
#include "content/UpdaterTypes.h"
#include "content/WebFetchAsync.h"
#include "content/WebRequestAsync.h"
#include "core/CancellationToken.h"
#include "core/ComponentFactory.h"
#include "core/CoreTypes.h"
#include "core/Exception.h"
#include "core/JsonHelper.h"
#include "core/Log.h"
#include "support/FrameworkFixture.h"
#include "support/ManualClock.h"
#include "platform/engine/host/Host.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace OrvModel;
namespace fs = std::filesystem;

namespace {

using OrvModel::LogSeverity;

// A content server on 127.0.0.1 serving files below "/Android1/StreamingAssets/". A file can be
// made to answer wrongly (a corrupted or a short body) for its first N requests.
class ContentServer {
 public:
  ContentServer() {
    // Group 1 of the pattern is the path below StreamingAssets, so "ui/new.bundle" is the key in
    // the maps, subfolder included. httplib matches the decoded path, which is why a file set as
    // "with blank.bin" is found although the raw target has "%20".
    server_.Get(R"(/Android1/StreamingAssets/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
      const std::string name = request.matches[1];
      const int active = ++active_;
      // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop ends
      // either when this thread has stored its count or when another has stored one at least as
      // high.
      for (int seen = maxActive_; active > seen && !maxActive_.compare_exchange_weak(seen, active);) {
      }
      // The destructor lowers the count on the 404 and streaming returns as well as at the normal
      // end. The count covers the handler itself, not the sending of the body, which httplib does
      // after the handler returns.
      struct Leave {
        std::atomic<int>& active;
        ~Leave() { --active; }
      } leave{active_};
      // Both sleeps happen without the mutex held. Sleeping under it would answer requests one
      // after another, and a slow file would hold up the others.
      if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
      int delayFor = 0;
      {
        std::lock_guard lock(mutex_);
        if (auto slow = delayFor_.find(name); slow != delayFor_.end()) delayFor = slow->second;
      }
      if (delayFor > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayFor));
      // Held to the end of the handler. A request is counted after its delay and before the
      // lookup, so Hits() rises when the answer is being made, and a 404 counts too.
      std::lock_guard lock(mutex_);
      ++hits_[name];
      targets_.push_back(request.target);
      const auto found = files_.find(name);
      if (found == files_.end()) {
        response.status = 404;
        return;
      }
      // Checked before the ordinary body, so a name given to Stream() keeps streaming even if
      // Set() is called for it later.
      if (auto stream = stream_.find(name); stream != stream_.end()) {
        // No Content-Length: chunks until the client gives up or the total is sent.
        const uint64_t total = stream->second;
        // The provider runs after the handler has returned and released the mutex. It therefore
        // works on captured copies and the atomic `streamed_`, and must not touch the maps.
        response.set_chunked_content_provider("application/octet-stream",
                                              [this, name, total](size_t offset, httplib::DataSink& sink) {
          static const std::string chunk(64 * 1024, 'x');
          // The total is tested before each chunk, so what is sent is rounded up to whole chunks
          // of 65536 bytes: a total of 1 would send 65536, while 256 MiB is exactly 4096 chunks.
          if (offset >= total) {
            sink.done();
            return true;
          }
          // A failed write means the client has closed the connection; returning false ends the
          // transfer, and the chunk is not counted.
          if (!sink.write(chunk.data(), chunk.size())) return false;
          streamed_ += chunk.size();
          return true;
        });
        return;
      }
      std::string body = found->second;
      // The counter falls with each spoiled answer, so Corrupt(name, 2) spoils two answers and the
      // third is right. Flipping bits in the first byte changes the digest but keeps the length,
      // which leaves the digest check as the one that must notice. An empty body uses up a count
      // unchanged.
      if (auto bad = corrupt_.find(name); bad != corrupt_.end() && bad->second > 0) {
        --bad->second;
        // Called on a server thread with `mutex_` held. The callback must not call Set(), Hits()
        // or another locking method of this class, because the mutex is not recursive and the
        // thread would block on itself.
        if (onBadAttempt_) onBadAttempt_(name);
        if (!body.empty()) body[0] = static_cast<char>(body[0] ^ 0x5A);
      }
      // Cuts the body to half, rounded down: 4000 bytes become 2000. This counter is separate from
      // the corrupting one, so one answer can be both corrupted and short.
      if (auto bad = shorten_.find(name); bad != shorten_.end() && bad->second > 0) {
        --bad->second;
        if (onBadAttempt_) onBadAttempt_(name);
        body.resize(body.size() / 2);
      }
      response.set_content(body, "application/octet-stream");
    });
    // One request per connection, so that stopping does not wait for idle keep-alive connections.
    server_.set_keep_alive_max_count(1);
    // Binding comes before the thread starts, so the port is known once the constructor returns.
    // The loop then waits up to about one second (500 times 2 ms) for the server to be listening.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~ContentServer() {
    // stop() makes listen_after_bind() return, and only then can join() finish. The join is
    // required before the members go, since destroying a joinable std::thread terminates the
    // process.
    server_.stop();
    thread_.join();
  }

  int Port() const { return port_; }
  // May be called while requests are running; the next answer uses the new bytes. Pending
  // Corrupt() and Shorten() counts for the name stay in force.
  void Set(const std::string& name, std::string bytes) {
    std::lock_guard lock(mutex_);
    files_[name] = std::move(bytes);
  }
  void Corrupt(const std::string& name, int times) {
    std::lock_guard lock(mutex_);
    corrupt_[name] = times;
  }
  void Shorten(const std::string& name, int times) {
    std::lock_guard lock(mutex_);
    shorten_[name] = times;
  }
  // The file is sent in chunks without a length, `total` bytes of them in all.
  void Stream(const std::string& name, uint64_t total) {
    std::lock_guard lock(mutex_);
    // The empty entry gets the request past the 404 check, which looks at `files_` alone.
    files_[name] = "";
    stream_[name] = total;
  }
  // Bytes of streamed bodies that the server managed to send.
  uint64_t Streamed() const { return streamed_; }
  void OnBadAttempt(std::function<void(const std::string&)> callback) {
    std::lock_guard lock(mutex_);
    onBadAttempt_ = std::move(callback);
  }
  // Each answer waits this long first (to stretch an update over time).
  void SetDelay(int milliseconds) { delayMs_ = milliseconds; }
  // Answers for one file wait this long (on top of the delay for all).
  void SetDelayFor(const std::string& name, int milliseconds) {
    std::lock_guard lock(mutex_);
    delayFor_[name] = milliseconds;
  }
  // Most requests answered at the same time so far.
  int MaxConcurrent() const { return maxActive_; }
  // Not const, because a name never requested is inserted with a count of 0 and reported as such.
  int Hits(const std::string& name) {
    std::lock_guard lock(mutex_);
    return hits_[name];
  }
  // Returns a copy made under the lock, so a test can walk it while requests still arrive. The
  // targets are as sent by the client, still percent-encoded, in the order they were answered.
  std::vector<std::string> Targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Guards the maps, `targets_` and `onBadAttempt_`. The atomics are read and written outside it,
  // which the delay and concurrency code at the top of the handler depends on.
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> corrupt_, shorten_, hits_;
  std::map<std::string, uint64_t> stream_;
  std::atomic<uint64_t> streamed_{0};
  std::vector<std::string> targets_;
  std::function<void(const std::string&)> onBadAttempt_;
  std::atomic<int> delayMs_{0};
  std::map<std::string, int> delayFor_;
  std::atomic<int> active_{0};
  std::atomic<int> maxActive_{0};
};

// Awaits a task inside a detached coroutine and records how it ended.
struct Outcome {
  // A plain bool, so the coroutine has to resume on the same thread that polls it. It is set after
  // `error`, so a test that sees it true can read the final error.
  bool done = false;
  std::exception_ptr error;
};
// The task is taken by value, so the coroutine frame owns it after the call returns. The Outcome
// is only referred to and must live until the coroutine has ended or can no longer resume.
Task<> Capture(Task<> task, Outcome& outcome) {
  try {
    co_await task;
  } catch (...) {
    outcome.error = std::current_exception();
  }
  outcome.done = true;
}
Task<> CaptureBool(Task<bool> task, Outcome& outcome, bool& result) {
  try {
    // When the task throws, `result` keeps its former value. A test that wants to see a false
    // returned must therefore set it to true beforehand.
    result = co_await task;
  } catch (...) {
    outcome.error = std::current_exception();
  }
  outcome.done = true;
}

// Needs an Outcome with an error, as rethrowing a null exception_ptr is undefined. Streaming it
// after ASSERT_FALSE(outcome.error) is fine, because gtest evaluates the message only when the
// assertion fails.
std::string ErrorText(const Outcome& outcome) {
  try {
    std::rethrow_exception(outcome.error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// A file that is missing or cannot be opened reads as an empty string, not as an error. Comparing
// with non-empty expected content therefore also checks that the file exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Creates the parent folders and replaces an existing file. The temporary stream is destroyed at
// the end of the statement, so the bytes are handed to the system before the caller starts an
// updater.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A manifest listing the given files with their real digests and sizes.
std::string Manifest(const std::map<std::string, std::string>& files, int32_t version = 1) {
  VersionConfig config;
  config.Version = version;
  for (const auto& [name, bytes] : files) {
    // The name serves both as the key and as the entry's own File value. The size is in bytes, so
    // {"a.bundle", "aaa"} gives a size of 3.
    config.FileInfoDict[name] = FileVersionInfo{name, MD5Helper::GetMD5Hash(bytes), static_cast<int64_t>(bytes.size())};
  }
  return JsonHelper::ToJson(config);
}

// Gives each test its own server, folder tree and configuration, so request counts start at zero.
// `root/ro` plays the read-only content shipped with the application and `root/data/Game`, kept in
// `writable`, the folder the updater writes to. Updates run as detached coroutines, and the Drive
// and FramesUntil helpers supply the frames they need to go on.
class BundleDownloaderComponentTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    // The process id keeps test processes running side by side apart. A tree left behind under the
    // same id is removed first, because old files would change what the updater finds.
    root = fs::temp_directory_path() / ("orv_updater_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "ro");
    fs::create_directories(root / "data");
    Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
    Engine::Host::SetContentFolder((root / "ro").string());
    Engine::Host::SetDataFolder((root / "data").string());
    Engine::Host::SetProductName("Game");
    // Must match the data folder plus the product name set above, since that is where the tests
    // look for installed files.
    writable = root / "data" / "Game";
    fs::create_directories(writable);
    // The component types are registered before the first Create() below.
    Assembly types("Test");
    types.Append(CoreTypes()).Append(ContentUpdaterTypes());
    RegisterModule(std::move(types));
    auto* config = ComponentFactory::Create<GlobalConfigComponent>();
    // GetUrl() has to yield this address followed by "Android1/", because the server answers only
    // below "/Android1/StreamingAssets/". The port differs from run to run, so the address is
    // built here from the running server.
    config->GlobalProto = GlobalProto{"http://127.0.0.1:" + std::to_string(server.Port()) + "/", "", "1"};
    GlobalConfigComponent::Instance = config;
  }
  void TearDown() override {
    // Cleared before the framework goes down, so that no static pointer to this test's component
    // is left for the next test.
    GlobalConfigComponent::Instance = nullptr;
    FrameworkFixture::TearDown();
    Engine::Host::Reset();
    fs::remove_all(root);
  }

  // Runs frames until the outcome is in or five seconds have passed.
  static bool Drive(const Outcome& outcome) {
    // Returns false on a timeout instead of failing, so callers have to check the result. The
    // short sleep in each round gives the server and transfer threads time to work between frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!outcome.done && std::chrono::steady_clock::now() < deadline) {
      Game::EventSystem()->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return outcome.done;
  }

  // Runs frames until the outcome is in or five seconds have passed, moving a manual clock on by
  // `step` milliseconds each frame (so that pauses between attempts pass quickly).
  static bool Drive(const Outcome& outcome, OrvTest::ManualClock& clock, int64_t step = 100) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!outcome.done && std::chrono::steady_clock::now() < deadline) {
      // With the default step, a pause of 1000 ms takes ten frames. The limit above is still real
      // time, so a hanging update ends the test however far the manual clock has moved.
      clock.Advance(step);
      Game::EventSystem()->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return outcome.done;
  }

  // Runs frames (1 ms apart, the clock standing still) until the condition holds or `ms` of real
  // time have passed; returns the condition.
  static bool FramesUntil(const std::function<bool()>& condition, int ms) {
    // The condition is tested before the first frame, so one that already holds runs no frame at
    // all. It is evaluated once more for the return value, which matters for conditions with side
    // effects: one that advances a clock does so again there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
      Game::EventSystem()->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
  }

  // Starts an updater and drives it to the end.
  Outcome RunUpdate(BundleDownloaderComponent*& updater) {
    // The updater goes out through the reference parameter, so a test can inspect its fields after
    // the run. A timeout is an EXPECT, because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    updater = ComponentFactory::Create<BundleDownloaderComponent>();
    Outcome outcome;
    Capture(updater->StartAsync(), outcome).Detach();
    EXPECT_TRUE(Drive(outcome)) << "update did not finish in time";
    return outcome;
  }
  // The same on a manual clock.
  Outcome RunUpdate(BundleDownloaderComponent*& updater, OrvTest::ManualClock& clock) {
    updater = ComponentFactory::Create<BundleDownloaderComponent>();
    Outcome outcome;
    Capture(updater->StartAsync(), outcome).Detach();
    EXPECT_TRUE(Drive(outcome, clock)) << "update did not finish in time";
    return outcome;
  }

  // Files on the server, with the server manifest listing them.
  void Serve(const std::map<std::string, std::string>& files) {
    // The manifest gets version 2, while the local manifests default to 1. A test whose server
    // must contradict its own manifest calls server.Set() itself.
    for (const auto& [name, bytes] : files) server.Set(name, bytes);
    server.Set("Version.txt", Manifest(files, 2));
  }

  void ExpectNoTemporaries() {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      // Looks for the suffix anywhere in the path and walks the whole tree, so leftovers in
      // subfolders and in the read-only folder would show as well.
      EXPECT_EQ(entry.path().string().find(".orvtmp"), std::string::npos) << entry.path();
    }
  }

  // A member, so it is already listening when SetUp() asks for its port, and it is stopped only
  // after TearDown() has run.
  ContentServer server;
  fs::path root;
  fs::path writable;
};

TEST_F(BundleDownloaderComponentTest, DownloadsNewAndChangedFilesThenStoresTheServerManifest) {
  const std::map<std::string, std::string> files = {
      {"same.bundle", "unchanged"}, {"changed.bundle", "new content"}, {"ui/new.bundle", std::string(5000, 'n')}};
  Serve(files);
  // The shipped manifest: one file equal, one with another digest although the device copy is the new one.
  WriteFile(root / "ro" / "Version.txt",
            Manifest({{"same.bundle", "unchanged"}, {"changed.bundle", "old content"}}, 1));
  // The digest recorded in the local manifest decides, not the file's content. This copy already
  // equals the server's, yet one request for it is expected below.
  WriteFile(writable / "changed.bundle", "new content");

  BundleDownloaderComponent* updater = nullptr;
  const Outcome outcome = RunUpdate(updater);
  ASSERT_FALSE(outcome.error) << ErrorText(outcome);

  EXPECT_EQ(server.Hits("same.bundle"), 0);
  EXPECT_EQ(server.Hits("changed.bundle"), 1) << "a different digest text is downloaded even when the file is intact";
  EXPECT_EQ(ReadFile(writable / "ui" / "new.bundle"), std::string(5000, 'n')) << "subfolder created";
  // The stored text is the updater's manifest object written out again, not the server's bytes, so
  // the comparison goes through the same conversion.
  EXPECT_EQ(ReadFile(writable / "Version.txt"), JsonHelper::ToJson(*updater->VersionConfig));
  // Only the queued files count: 11 bytes of "new content" plus 5000, without the 9 bytes of the
  // unchanged file.
  EXPECT_EQ(updater->TotalSize, 11 + 5000);
  EXPECT_EQ(updater->Progress(), 100);
  EXPECT_EQ(updater->downloadedBundles, (std::set<std::string>{"changed.bundle", "ui/new.bundle"}));
  EXPECT_EQ(updater->downloadingBundle, "");
  EXPECT_EQ(server.Hits("Version.txt"), 1) << "the server's own manifest entry is not fetched as a file";
  ExpectNoTemporaries();
}

// The versions differ here, 2 on the server against 1 locally, and still nothing is queued: equal
// file entries are what counts.
TEST_F(BundleDownloaderComponentTest, EqualManifestsQueueNothingAndWriteNothing) {
  Serve({{"a.bundle", "aaa"}});
  WriteFile(root / "ro" / "Version.txt", Manifest({{"a.bundle", "aaa"}}));
  BundleDownloaderComponent* updater = nullptr;
  const Outcome outcome = RunUpdate(updater);
  ASSERT_FALSE(outcome.error) << ErrorText(outcome);
  EXPECT_EQ(server.Hits("a.bundle"), 0);
  EXPECT_TRUE(updater->bundles.empty());
  EXPECT_FALSE(updater->Tcs.has_value()) << "WaitAsync was not awaited";
  EXPECT_FALSE(fs::exists(writable / "Version.txt"));
  // With nothing queued the progress stays at 0 after a successful start, so completion must not
  // be judged by waiting for 100.
  EXPECT_EQ(updater->Progress(), 0);
}

TEST_F(BundleDownloaderComponentTest, DeletesFromTheWritableFolderOnlyWhatTheServerNoLongerLists) {
  Serve({{"kept.bundle", "k"}});
  // Three cases: one entry on both sides, one listed only locally with a file in the writable
  // folder, and one listed only locally whose file lies in the read-only folder.
  WriteFile(writable / "Version.txt",
            Manifest({{"kept.bundle", "k"}, {"gone.bundle", "g"}, {"shipped.bundle", "s"}}));
  WriteFile(writable / "kept.bundle", "k");
  WriteFile(writable / "gone.bundle", "g");
  WriteFile(root / "ro" / "shipped.bundle", "s");
  BundleDownloaderComponent* updater = nullptr;
  const Outcome outcome = RunUpdate(updater);
  ASSERT_FALSE(outcome.error) << ErrorText(outcome);
  EXPECT_FALSE(fs::exists(writable / "gone.bundle"));
  EXPECT_TRUE(fs::exists(writable / "kept.bundle"));
  EXPECT_TRUE(fs::exists(root / "ro" / "shipped.bundle")) << "the read-only folder is never touched";
  // The manifest does not list itself, so a cleanup that compared plain folder contents with the
  // server's list would delete it.
  EXPECT_TRUE(fs::exists(writable / "Version.txt")) << "the stored manifest stays";
}

TEST_F(BundleDownloaderComponentTest, UnsafeFileNamesAreRefusedNeverFetchedWrittenOrDeleted) {
  WriteFile(root / "data" / "victim.txt", "precious");
  WriteFile(root / "outside" / "x.bin", "outside");
  // "link/x.bin" looks harmless as text and leaves the writable folder only through this link, so
  // checking the name alone would not catch it.
  fs::create_symlink(root / "outside", writable / "link");
  // Covers a parent step at the front and in the middle, an absolute path, a backslash, a drive
  // prefix, an embedded NUL, a symbolic link and a bare folder. The NUL name needs its explicit
  // length of 8, since building it from a plain literal would stop after "nul".
  const std::vector<std::string> unsafe = {"../escape.bin", "/abs.bin", "a\\b.bin", "C:x.bin",
                                           "ok/../../x.bin", std::string("nul\0.bin", 8), "link/x.bin", "dir/"};
  // This local manifest hides the fixture's server of the same name, hence `this->server` further
  // down.
  VersionConfig server;
  for (const auto& name : unsafe) server.FileInfoDict[name] = FileVersionInfo{name, "00", 3};
  server.FileInfoDict["good.bin"] = FileVersionInfo{"good.bin", MD5Helper::GetMD5Hash("ok!"), 3};
  this->server.Set("good.bin", "ok!");
  this->server.Set("Version.txt", JsonHelper::ToJson(server));
  // The local manifest names files outside the folder that the server no longer lists.
  WriteFile(writable / "Version.txt", Manifest({{"../victim.txt", "precious"}, {"link/x.bin", "outside"}}));

  BundleDownloaderComponent* updater = nullptr;
  const Outcome outcome = RunUpdate(updater);
  ASSERT_FALSE(outcome.error) << ErrorText(outcome);
  EXPECT_EQ(ReadFile(writable / "good.bin"), "ok!");
  EXPECT_EQ(ReadFile(root / "data" / "victim.txt"), "precious");
  EXPECT_EQ(ReadFile(root / "outside" / "x.bin"), "outside");
  // Checks what was really requested, so a refused name that was fetched but not stored would
  // still fail the test.
  for (const auto& target : this->server.Targets()) {
    EXPECT_TRUE(target.ends_with("/Version.txt") || target.ends_with("/good.bin")) << target;
  }
  EXPECT_FALSE(fs::exists(root / "escape.bin"));
  EXPECT_FALSE(fs::exists(root / "data" / "escape.bin"));
  EXPECT_FALSE(fs::exists("/abs.bin"));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "refused unsafe bundle file name \"../escape.bin\""));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "refused unsafe bundle file name \"../victim.txt\""));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "refused unsafe bundle file name \"link/x.bin\": resolves outside"));
  EXPECT_EQ(updater->bundles.size(), 0u);
  // Refused entries must not enter the total either. Each of them claims 3 bytes, so counting even
  // one would give 6 or more, and the progress could not reach 100.
  EXPECT_EQ(updater->TotalSize, 3);
}

TEST_F(BundleDownloaderComponentTest, ABodyThatDoesNotMatchTheManifestIsRetriedAndNeverInstalled) {
  Serve({{"a.bundle", "fresh A content"}, {"b.bundle", std::string(4000, 'b')}});
  WriteFile(root / "ro" / "Version.txt", Manifest({{"a.bundle", "old"}}));
  WriteFile(writable / "a.bundle", "old");
  // Two bad answers and a good one make the three requests expected below for a.bundle; one short
  // answer and a good one make two for b.bundle.
  server.Corrupt("a.bundle", 2);
  server.Shorten("b.bundle", 1);
  std::mutex seenMutex;
  std::vector<std::string> seenDuringBadAttempts;
  // Runs on a server thread, hence the separate mutex for the collected texts. It reads the
  // installed file while a bad answer is being prepared, which shows whether the previous bad body
  // replaced it.
  server.OnBadAttempt([&](const std::string& name) {
    std::lock_guard lock(seenMutex);
    if (name == "a.bundle") seenDuringBadAttempts.push_back(ReadFile(writable / "a.bundle"));
  });

  // With the default delays, the two failures of a.bundle cost pauses of 1000 and 2000 ms. On this
  // clock they pass in about 30 frames.
  OrvTest::ManualClock clock(1'000'000);
  BundleDownloaderComponent* updater = nullptr;
  const Outcome outcome = RunUpdate(updater, clock);
  ASSERT_FALSE(outcome.error) << ErrorText(outcome);
  EXPECT_EQ(server.Hits("a.bundle"), 3);
  EXPECT_EQ(server.Hits("b.bundle"), 2);
  EXPECT_EQ(ReadFile(writable / "a.bundle"), "fresh A content");
  EXPECT_EQ(ReadFile(writable / "b.bundle"), std::string(4000, 'b'));
  {
    std::lock_guard lock(seenMutex);
    // The second bad attempt saw what the first one left: still the old file.
    EXPECT_EQ(seenDuringBadAttempts, (std::vector<std::string>{"old", "old"}));
  }
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "download bundle error: a.bundle\n"));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "MD5 mismatch"));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "download bundle error: b.bundle\n"));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "size mismatch: expected 4000 bytes, got 2000"));
  ExpectNoTemporaries();
}

TEST_F(BundleDownloaderComponentTest, AFailedFetchIsLoggedAndRequestedAgain) {
  // The manifest lists the file, but the server does not have it yet, so requests for it are
  // answered with 404.
  server.Set("Version.txt", Manifest({{"late.bundle", "arrives"}}));
  WriteFile(root / "ro" / "Version.txt", Manifest({}));
  OrvTest::ManualClock clock(1'000'000);
  BundleDownloaderComponent* updater = ComponentFactory::Create<BundleDownloaderComponent>();
  Outcome outcome;
  Capture(updater->StartAsync(), outcome).Detach();
  // The file is missing (404) until the server has been asked for it three times.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Three requests stay below the default limit of five attempts, so the update is still retrying
  // when the loop ends. No frame runs between here and the Set() below, so the next attempt
  // already finds the file.
  while (server.Hits("late.bundle") < 3 && std::chrono::steady_clock::now() < deadline) {
    clock.Advance(100);
    Game::EventSystem()->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(outcome.done);
  EXPECT_FALSE(fs::exists(writable / "Version.txt")) << "the stored manifest waits for every file";
  server.Set("late.bundle", "arrives");
  ASSERT_TRUE(Drive(outcome, clock));
  ASSERT_FALSE(outcome.error) << ErrorText(outcome);
  EXPECT_EQ(ReadFile(writable / "late.bundle"), "arrives");
  // The reason alone: a server's failure is no programming error and carries no stack trace.
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "download bundle error: late.bundle\nHTTP 404"));
  // Checks the whole text of these log entries, so an appended stack trace fails the test although
  // the Contains() above would accept it.
  for (const auto& line : log.Texts(LogSeverity::Error)) {
    if (line.starts_with("download bundle error: ")) {
      EXPECT_EQ(line, "download bundle error: late.bundle\nHTTP 404");
    }
  }
}

// Needs neither fixture nor factory: the delay is worked out from the failure count and the
// component's two delay fields.
TEST(BundleDownloaderRetryDelayTest, PausesDoubleFromTheFirstDelayUpToTheCap) {
  BundleDownloaderComponent updater;
  // The delay is 1000 doubled once for each failure after the first. The fifth gives 16000; the
  // sixth would give 32000 and is capped at 30000. The count of 1000 makes sure that repeated
  // doubling does not overflow.
  const std::pair<int32_t, int64_t> defaults[] = {{1, 1000}, {2, 2000}, {3, 4000}, {4, 8000},
                                                  {5, 16000}, {6, 30000}, {7, 30000}, {1000, 30000}};
  for (const auto& [failures, delay] : defaults) EXPECT_EQ(updater.RetryDelay(failures), delay) << failures;
  updater.FirstRetryDelay = 300;
  updater.MaxRetryDelay = 1000;
  // The cap need not be a doubling of the first delay: 300, 600, then 1200 is cut to 1000.
  const std::pair<int32_t, int64_t> custom[] = {{1, 300}, {2, 600}, {3, 1000}, {4, 1000}};
  for (const auto& [failures, delay] : custom) EXPECT_EQ(updater.RetryDelay(failures), delay) << failures;
}

TEST_F(BundleDownloaderComponentTest, AFileThatNeverMatchesIsRetriedAfterGrowingPausesThenFailsTheStartNamingIt) {
  // The manifest says 10 bytes with one digest; the server always sends 9 other bytes.
  const std::string served = "nine byte";
  VersionConfig manifest;
  // "ten bytes!" is 10 bytes long and the served text 9, so both the size and the digest are wrong
  // on each attempt.
  manifest.FileInfoDict["bad.bundle"] = FileVersionInfo{"bad.bundle", MD5Helper::GetMD5Hash("ten bytes!"), 10};
  manifest.FileInfoDict["good.bundle"] = FileVersionInfo{"good.bundle", MD5Helper::GetMD5Hash("good"), 4};
  server.Set("Version.txt", JsonHelper::ToJson(manifest));
  server.Set("bad.bundle", served);
  server.Set("good.bundle", "good");
  WriteFile(root / "ro" / "Version.txt", Manifest({}));
  OrvTest::ManualClock clock(1'000'000);
  auto* updater = ComponentFactory::Create<BundleDownloaderComponent>();
  Outcome outcome;
  Capture(updater->StartAsync(), outcome).Detach();
  // Past the start's own pause up to the first attempt; from then on the clock moves only by hand.
  ASSERT_TRUE(FramesUntil(
      [&] {
        // The condition itself moves the clock, by 50 ms per frame, because the first attempt
        // comes only after a pause in the start.
        clock.Advance(50);
        return server.Hits("bad.bundle") == 1;
      },
      3000));

  // Each further attempt comes only once its pause (1 s, 2 s, 4 s, 8 s) has passed, never earlier.
  for (const int64_t pause : {1000, 2000, 4000, 8000}) {
    const int hits = server.Hits("bad.bundle");
    // These frames with the clock standing still do two jobs. They show that no retry comes
    // without time passing, and they let the failure reach the updater so that its pause has begun
    // before the clock is moved.
    EXPECT_FALSE(FramesUntil([&] { return server.Hits("bad.bundle") > hits; }, 150)) << "no pause before " << pause;
    // One millisecond short of the pause no request may come, and the single millisecond added
    // next must release it. This pins the length exactly: 999 then 1 for the first pause.
    clock.Advance(pause - 1);
    EXPECT_FALSE(FramesUntil([&] { return server.Hits("bad.bundle") > hits; }, 50)) << "too early for " << pause;
    clock.Advance(1);
    EXPECT_TRUE(FramesUntil([&] { return server.Hits("bad.bundle") > hits; }, 3000)) << "no attempt after " << pause;
  }
  // The first attempt plus the four from the loop make five, which is the default limit.
  ASSERT_TRUE(FramesUntil([&] { return outcome.done; }, 3000)) << "the fifth failure ends the start";
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(ErrorText(outcome), "download bundle failed after 5 attempts: bad.bundle: expected 10 bytes with MD5 " +
                                    MD5Helper::GetMD5Hash("ten bytes!") + ", received 9 bytes with MD5 " +
                                    MD5Helper::GetMD5Hash(served));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, ErrorText(outcome)));
  // Nothing more is asked for, nothing of the failed update is stored, and the file waits in the
  // queue for a later attempt.
  clock.Advance(60'000);
  FramesUntil([] { return false; }, 100);
  EXPECT_EQ(server.Hits("bad.bundle"), 5);
  EXPECT_FALSE(fs::exists(writable / "bad.bundle"));
  EXPECT_FALSE(fs::exists(writable / "Version.txt"));
  // The failed file goes back into the queue, which is what lets the WaitAsync() below pick the
  // update up without a new start.
  EXPECT_EQ(updater->bundles.front(), "bad.bundle");
  ExpectNoTemporaries();

  // Once the server sends the right bytes, waiting again finishes the update.
  server.Set("bad.bundle", "ten bytes!");
  Outcome again;
  bool result = false;
  CaptureBool(updater->WaitAsync(), again, result).Detach();
  ASSERT_TRUE(Drive(again, clock));
  ASSERT_FALSE(again.error) << ErrorText(again);
  EXPECT_EQ(ReadFile(writable / "bad.bundle"), "ten bytes!");
  EXPECT_EQ(ReadFile(writable / "good.bundle"), "good");
  EXPECT_EQ(ReadFile(writable / "Version.txt"), JsonHelper::ToJson(*updater->VersionConfig));
}

TEST_F(BundleDownloaderComponentTest, ABodyPastItsDeclaredSizeIsCutOffAndProgressStaysAPercentage) {
  // Declared as 10 bytes, sent as up to 256 MiB in chunks without a Content-Length.
  VersionConfig manifest;
  manifest.FileInfoDict["big.bundle"] = FileVersionInfo{"big.bundle", MD5Helper::GetMD5Hash("0123456789"), 10};
  server.Set("Version.txt", JsonHelper::ToJson(manifest));
  // 256 shifted left by 20 is 268435456 bytes, far beyond the declared 10. Without a
  // Content-Length the client can find out only by counting what it receives.
  server.Stream("big.bundle", uint64_t{256} << 20);
  WriteFile(root / "ro" / "Version.txt", Manifest({}));
  OrvTest::ManualClock clock(1'000'000);
  auto* updater = ComponentFactory::Create<BundleDownloaderComponent>();
  // Set before the start, so that the update gives up after one retry instead of four.
  updater->MaxAttempts = 2;
  Outcome outcome;
  Capture(updater->StartAsync(), outcome).Detach();
  std::vector<int> progress;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Written out instead of calling Drive(), because the progress has to be sampled after each
  // frame, including those in which too many bytes arrive.
  while (!outcome.done && std::chrono::steady_clock::now() < deadline) {
    clock.Advance(100);
    Game::EventSystem()->Update();
    progress.push_back(updater->Progress());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(outcome.done);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(ErrorText(outcome), "download bundle failed after 2 attempts: big.bundle: expected 10 bytes with MD5 " +
                                    MD5Helper::GetMD5Hash("0123456789") +
                                    ", last failure: response body exceeds the limit of 10 bytes");
  EXPECT_EQ(server.Hits("big.bundle"), 2) << "each cut-off transfer counts as a failed attempt";
  // What the server got out before the client hung up: socket buffers, not the 512 MiB request cap.
  EXPECT_LT(server.Streamed(), uint64_t{16} << 20);
  for (const int percent : progress) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
  }
  ExpectNoTemporaries();
}

TEST_F(BundleDownloaderComponentTest, StartFailsWhenTheServerManifestIsMissingOrUnreadable) {
  BundleDownloaderComponent* updater = nullptr;
  // Nothing has been set on the server yet, so the manifest itself is answered with 404. Each of
  // the three starts in this test uses a new updater.
  Outcome missing = RunUpdate(updater);
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(ErrorText(missing), "HTTP 404");
  server.Set("Version.txt", "{not json");
  Outcome unreadable = RunUpdate(updater);
  EXPECT_TRUE(unreadable.error);
  const std::string source = GlobalConfigComponent::Instance->GlobalProto.GetUrl() + "StreamingAssets/Version.txt";
  // The reason after the colon is left open, since it is the JSON parser's own wording.
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "refused version manifest " + source + ": "));
  // Sizes that would wrap the total: refused naming the entry, in one line without a stack trace.
  server.Set("Version.txt", R"({"FileInfoDict":{"a":{"File":"a","MD5":"x","Size":9223372036854775807},)"
                            R"("b":{"File":"b","MD5":"y","Size":9223372036854775807}}})");
  Outcome hostile = RunUpdate(updater);
  ASSERT_TRUE(hostile.error);
  const std::string reason = "manifest entry \"a\": Size 9223372036854775807 takes the total size beyond 2^53 bytes";
  EXPECT_EQ(ErrorText(hostile), reason);
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "refused version manifest " + source + ": " + reason));
  // Covers the errors of all three starts, since the log has been collecting since the beginning
  // of the test.
  for (const auto& line : log.Texts(LogSeverity::Error)) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST_F(BundleDownloaderComponentTest, AFailureWritingTheStoredManifestFailsTheWaitInsteadOfHanging) {
  Serve({{"a.bundle", "a"}});
  WriteFile(root / "ro" / "Version.txt", Manifest({}));
  // A folder at this path makes opening the temporary file fail, even for a user whom file
  // permissions would not stop.
  fs::create_directories(writable / "Version.txt.orvtmp");  // the manifest's temporary file cannot be made
  BundleDownloaderComponent* updater = nullptr;
  const Outcome outcome = RunUpdate(updater);
  ASSERT_TRUE(outcome.done);
  ASSERT_TRUE(outcome.error);
  EXPECT_NE(ErrorText(outcome).find("Version.txt.orvtmp"), std::string::npos) << ErrorText(outcome);
  // The files are installed before the manifest is stored, so this one is in place although the
  // update failed.
  EXPECT_EQ(ReadFile(writable / "a.bundle"), "a");
  EXPECT_FALSE(fs::exists(writable / "Version.txt") && fs::is_regular_file(writable / "Version.txt"));
}

TEST_F(BundleDownloaderComponentTest, ProgressCountsStoredFilesAndTheBytesOfTheRunningRequest) {
  server.Set("part.bin", std::string(350, 'p'));
  auto* updater = ComponentFactory::Create<BundleDownloaderComponent>();
  EXPECT_EQ(updater->Progress(), 0) << "no manifest yet";
  // The updater's fields are filled by hand here, without a start, so that the arithmetic can be
  // checked with round numbers.
  updater->VersionConfig = MakeRef<VersionConfig>();
  updater->VersionConfig->FileInfoDict = {{"a", {"a", "", 100}}, {"b", {"b", "", 200}}, {"c", {"c", "", 700}}};
  updater->TotalSize = 1000;
  updater->downloadedBundles = {"a", "b"};
  // 100 and 200 bytes stored out of 1000 make 30 percent.
  EXPECT_EQ(updater->Progress(), 30);
  auto* request = ComponentFactory::Create<WebRequestAsync>();
  EXPECT_EQ(request->Progress(), 0.0f);
  EXPECT_EQ(request->ByteDownloaded(), 0u);
  Outcome outcome;
  bool result = false;
  CaptureBool(request->DownloadAsync(GlobalConfigComponent::Instance->GlobalProto.GetUrl() + "StreamingAssets/part.bin"),
              outcome, result)
      .Detach();
  ASSERT_TRUE(Drive(outcome));
  EXPECT_TRUE(result);
  updater->webRequest = request;
  // The finished request adds its 350 bytes to the 300 stored ones: 650 of 1000 is 65 percent.
  EXPECT_EQ(updater->Progress(), 65);
  // More bytes than the total (a set filled by other code, a total too small): still at most 100.
  updater->TotalSize = 100;
  EXPECT_EQ(updater->Progress(), 100);
  updater->TotalSize = -5;
  EXPECT_EQ(updater->Progress(), 0);
  request->Dispose();
}

// No frame is run in this test. The task must be complete when WaitAsync() returns, so a caller
// with nothing queued does not lose a frame.
TEST_F(BundleDownloaderComponentTest, WaitAsyncOnAnEmptyQueueIsDoneAtOnce) {
  auto* updater = ComponentFactory::Create<BundleDownloaderComponent>();
  Task<bool> wait = updater->WaitAsync();
  EXPECT_TRUE(wait.IsCompleted());
  Outcome outcome;
  bool result = false;
  CaptureBool(std::move(wait), outcome, result).Detach();
  EXPECT_TRUE(outcome.done);
  EXPECT_TRUE(result);
}

TEST_F(BundleDownloaderComponentTest, WebRequestsWriteBlanksAsPercentTwentyAndFailWithTheErrorText) {
  server.Set("with blank.bin", "blank");
  const std::string base = GlobalConfigComponent::Instance->GlobalProto.GetUrl() + "StreamingAssets/";
  auto* request = ComponentFactory::Create<WebRequestAsync>();
  Outcome outcome;
  bool result = false;
  CaptureBool(request->DownloadAsync(base + "with blank.bin"), outcome, result).Detach();
  ASSERT_TRUE(Drive(outcome));
  ASSERT_FALSE(outcome.error) << ErrorText(outcome);
  EXPECT_EQ(request->Request->text(), "blank");
  // Checks the address on the wire, because the server's decoded file name would look the same for
  // other encodings of the blank.
  EXPECT_EQ(server.Targets().back(), "/Android1/StreamingAssets/with%20blank.bin");
  request->Dispose();
  request->Dispose();  // idempotent

  auto* missing = ComponentFactory::Create<WebRequestAsync>();
  Outcome failed;
  CaptureBool(missing->DownloadAsync(base + "absent.bin"), failed, result).Detach();
  ASSERT_TRUE(Drive(failed));
  EXPECT_EQ(ErrorText(failed), "HTTP 404");
  missing->Dispose();
}

TEST_F(BundleDownloaderComponentTest, WebFetchCompletesFailsWithItsPrefixAndCancels) {
  server.Set("f.bin", "fetched");
  const std::string base = GlobalConfigComponent::Instance->GlobalProto.GetUrl() + "StreamingAssets/";
  auto* fetch = ComponentFactory::Create<WebFetchAsync>();
  EXPECT_EQ(fetch->ByteDownloaded(), 0);
  Outcome outcome;
  bool result = false;
  CaptureBool(fetch->LoadFromCacheOrDownload(base + "f.bin", "h1"), outcome, result).Detach();
  ASSERT_TRUE(Drive(outcome));
  ASSERT_FALSE(outcome.error) << ErrorText(outcome);
  EXPECT_TRUE(result);
  EXPECT_EQ(fetch->Request->text(), "fetched");
  // "fetched" has 7 bytes, and the count stays readable after the request has finished, until
  // Dispose().
  EXPECT_EQ(fetch->ByteDownloaded(), 7);
  fetch->Dispose();

  auto* missing = ComponentFactory::Create<WebFetchAsync>();
  Outcome failed;
  CaptureBool(missing->DownloadAsync(base + "absent.bin"), failed, result).Detach();
  ASSERT_TRUE(Drive(failed));
  EXPECT_EQ(ErrorText(failed), "WebFetchAsync error: HTTP 404");
  missing->Dispose();

  CancellationTokenSource source;
  auto* cancelled = ComponentFactory::Create<WebFetchAsync>();
  Outcome stopped;
  // Set to true so that the false expected at the end can only come from the cancelled task.
  result = true;
  CaptureBool(cancelled->DownloadAsync(base + "f.bin", source.Token()), stopped, result).Detach();
  // Cancelled before a frame has run. The task then ends by returning false, not by throwing, so
  // callers have to look at the result to tell a cancelled fetch from a finished one.
  source.Cancel();
  ASSERT_TRUE(Drive(stopped));
  EXPECT_FALSE(stopped.error);
  EXPECT_FALSE(result);
  cancelled->Dispose();
}

TEST_F(BundleDownloaderComponentTest, FilesDownloadTogetherButAreInstalledInQueueOrderWithProgressNeverFalling) {
  // More files than one flush batch, so that later files are flushed while the first one lags.
  std::map<std::string, std::string> files;
  // Sizes run from 20000 to 20023 bytes and the letters from 'a' to 'x', so content installed
  // under the wrong name would be noticed.
  for (int i = 0; i < 24; ++i) files["f" + std::to_string(i) + ".bundle"] = std::string(20'000 + i, static_cast<char>('a' + i));
  Serve(files);
  WriteFile(root / "ro" / "Version.txt", Manifest({}));
  // The first file in the queue is the slowest: the others arrive first and must wait for it.
  server.SetDelay(10);
  // Comes on top of the general delay, so f0.bundle takes about 310 ms while the others take about
  // 10.
  server.SetDelayFor("f0.bundle", 300);
  std::vector<std::string> queueOrder;
  // The map sorts names as text, not by number: f0, f1, f10, f11 and so on. f0.bundle is first
  // either way.
  for (const auto& [name, bytes] : files) queueOrder.push_back(name);
  auto* updater = ComponentFactory::Create<BundleDownloaderComponent>();
  Outcome outcome;
  Capture(updater->StartAsync(), outcome).Detach();
  bool alwaysAPrefix = true;
  std::vector<int> progress;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!outcome.done && std::chrono::steady_clock::now() < deadline) {
    Game::EventSystem()->Update();
    progress.push_back(updater->Progress());
    // What is installed at any moment is a prefix of the queue.
    std::size_t installed = 0;
    while (installed < queueOrder.size() && fs::exists(writable / queueOrder[installed])) ++installed;
    // `installed` stops at the first missing file, so a file present after it was installed out of
    // turn. The &= keeps a single violation until the check at the end.
    for (std::size_t i = installed; i < queueOrder.size(); ++i) alwaysAPrefix &= !fs::exists(writable / queueOrder[i]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(outcome.done);
  ASSERT_FALSE(outcome.error) << ErrorText(outcome);
  EXPECT_TRUE(alwaysAPrefix) << "a file was installed before one queued ahead of it";
  EXPECT_GE(server.MaxConcurrent(), 2) << "downloads overlap";
  EXPECT_LE(server.MaxConcurrent(), static_cast<int>(BundleDownloaderComponent::MaxDownloads));
  // Equal neighbours are allowed, as many frames pass without new bytes; only a drop fails.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "progress went down";
  EXPECT_EQ(progress.back(), 100);
  for (const auto& [name, bytes] : files) EXPECT_EQ(ReadFile(writable / name), bytes) << name;
  ExpectNoTemporaries();
}

TEST_F(BundleDownloaderComponentTest, WaitingAgainDuringAnUpdateStoresTheManifestOnlyAfterEveryFile) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 6; ++i) files["w" + std::to_string(i) + ".bundle"] = std::string(10'000, static_cast<char>('k' + i));
  Serve(files);
  WriteFile(root / "ro" / "Version.txt", Manifest({}));
  // Keeps the last files under way long enough for the loop below to catch the moment when the
  // queue is already empty.
  server.SetDelay(40);
  auto* updater = ComponentFactory::Create<BundleDownloaderComponent>();
  Outcome first;
  Capture(updater->StartAsync(), first).Detach();
  // Once the queue is empty but files are still under way, somebody waits again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // An empty queue alone does not mean the update is finished: `downloadingBundle` still names a
  // file in progress. A second wait that looked at the queue alone would store the manifest too
  // early.
  while (!(updater->bundles.empty() && !updater->downloadingBundle.empty()) && std::chrono::steady_clock::now() < deadline) {
    Game::EventSystem()->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(updater->bundles.empty());
  Outcome second;
  bool result = false;
  CaptureBool(updater->WaitAsync(), second, result).Detach();
  bool manifestBeforeFiles = false;
  while (!second.done && std::chrono::steady_clock::now() < deadline) {
    Game::EventSystem()->Update();
    // Tested in each frame, because at the end files and manifest are both there and the order
    // could no longer be seen.
    if (fs::exists(writable / "Version.txt")) {
      for (const auto& [name, bytes] : files) manifestBeforeFiles |= ReadFile(writable / name) != bytes;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(second.done);
  EXPECT_FALSE(second.error) << ErrorText(second);
  EXPECT_TRUE(result);
  EXPECT_FALSE(manifestBeforeFiles) << "the stored manifest was written while files were still missing";
  // The second wait has to join the running downloads. One request per file shows that it did not
  // start its own.
  for (const auto& [name, bytes] : files) EXPECT_EQ(server.Hits(name), 1) << name << " fetched by a second pass";
  EXPECT_EQ(updater->downloadedBundles.size(), files.size());
}

TEST_F(BundleDownloaderComponentTest, DisposingDuringAnUpdateStopsItAndLeavesOldOrNewFilesWithoutTemporaries) {
  std::map<std::string, std::string> oldFiles, newFiles;
  // Old and new content differ in letter and length, 30000 against 40000 bytes, so a partly
  // written file matches neither of them.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "d/" + std::to_string(i) + ".bundle";
    oldFiles[name] = std::string(30'000, 'o');
    newFiles[name] = std::string(40'000, static_cast<char>('A' + i % 26));
  }
  Serve(newFiles);
  for (const auto& [name, bytes] : oldFiles) WriteFile(writable / name, bytes);
  const std::string oldManifest = Manifest(oldFiles, 1);
  WriteFile(writable / "Version.txt", oldManifest);
  server.SetDelay(20);
  auto* updater = ComponentFactory::Create<BundleDownloaderComponent>();
  Outcome outcome;
  Capture(updater->StartAsync(), outcome).Detach();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Stopped once some files are stored and others are under way.
  while (updater->downloadedBundles.empty() && std::chrono::steady_clock::now() < deadline) {
    Game::EventSystem()->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // These two checks make sure the test stops the update in the middle. With nothing stored or
  // everything stored, the rest would prove little.
  ASSERT_FALSE(updater->downloadedBundles.empty());
  ASSERT_LT(updater->downloadedBundles.size(), newFiles.size());
  updater->Dispose();
  // Frames go on for a while: nothing of the stopped update may wake up and write.
  for (int i = 0; i < 200; ++i) {
    Game::EventSystem()->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(outcome.done) << "a disposed updater's wait never completes";
  EXPECT_EQ(ReadFile(writable / "Version.txt"), oldManifest);
  int fresh = 0;
  for (const auto& [name, bytes] : newFiles) {
    const std::string onDisk = ReadFile(writable / name);
    EXPECT_TRUE(onDisk == bytes || onDisk == oldFiles[name]) << name << " is torn";
    fresh += onDisk == bytes ? 1 : 0;
  }
  // At least, not exactly: a file may already be in place on disk before its name has been added
  // to the set.
  EXPECT_GE(fresh, static_cast<int>(updater->downloadedBundles.size()));
  EXPECT_LT(fresh, static_cast<int>(newFiles.size()));
  ExpectNoTemporaries();
  // Stopping on purpose is not a failed download, so it must not be logged as one.
  EXPECT_FALSE(log.Contains(LogSeverity::Error, "download bundle error"));
}

TEST_F(BundleDownloaderComponentTest, AnUpdateKilledAtAnyMomentLeavesOldOrCompleteNewFiles) {
  std::map<std::string, std::string> oldFiles, newFiles;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "pack/" + std::to_string(i) + ".bundle";
    oldFiles[name] = std::string(150'000 + i, static_cast<char>('a' + i));
    newFiles[name] = std::string(160'000 + i, static_cast<char>('A' + i));
  }
  Serve(newFiles);
  server.SetDelay(60);  // with three downloads at once the update still spans most kill times
  const std::string oldManifest = Manifest(oldFiles, 1);
  // What the updater stores: the server manifest as read (sizes added to the total) and written back.
  const std::string newManifest = JsonHelper::ToJson(*JsonHelper::FromJson<Ref<VersionConfig>>(Manifest(newFiles, 2)));
  std::random_device device;
  const unsigned seed = device();
  // Prints the seed with a failure, so the kill times of that run can be produced again.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int sawNewManifest = 0;
  for (int round = 0; round < 6; ++round) {
    // Each round starts again from a complete old installation, so damage from one round cannot be
    // mistaken for that of the next.
    fs::remove_all(writable);
    for (const auto& [name, bytes] : oldFiles) WriteFile(writable / name, bytes);
    WriteFile(writable / "Version.txt", oldManifest);
    // The web worker thread does not survive fork(): stop it, the child starts its own.
    Engine::WebRequest::Shutdown();
    // Only the calling thread is copied into the child. The content server goes on in the parent
    // and answers the child over the socket, even while the parent sleeps.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto* updater = ComponentFactory::Create<BundleDownloaderComponent>();
      Outcome outcome;
      Capture(updater->StartAsync(), outcome).Detach();
      // The child uses real time and then leaves through _exit(), so it never returns into the
      // test. Returning would run TearDown() in the child and delete the folders the parent is
      // about to examine.
      const bool finished = Drive(outcome);
      ::_exit(finished && !outcome.error ? 0 : 1);
    }
    // Kill somewhere between the start-up wait and well past the end of the downloads.
    const int killAfter = std::uniform_int_distribution<int>(400, 1000)(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(killAfter));
    ::kill(child, SIGKILL);
    // Waiting makes sure the child is gone before its files are read. The status is not examined,
    // as both a killed and a finished child are valid here. A child that ended earlier keeps its
    // process id until this wait, so the signal cannot hit another process.
    int status = 0;
    ::waitpid(child, &status, 0);

    const std::string stored = ReadFile(writable / "Version.txt");
    const bool isNew = stored == newManifest;
    EXPECT_TRUE(isNew || stored == oldManifest) << "round " << round << ": stored manifest is torn";
    sawNewManifest += isNew ? 1 : 0;
    // With the old manifest stored, a mixture of old and new files is allowed, as long as none is
    // partial. The new one demands that the new files are complete.
    for (const auto& [name, bytes] : newFiles) {
      const std::string onDisk = ReadFile(writable / name);
      EXPECT_TRUE(onDisk == bytes || onDisk == oldFiles[name]) << "round " << round << ": " << name << " is torn ("
                                                              << onDisk.size() << " bytes)";
      if (isNew) {
        EXPECT_EQ(onDisk, bytes) << "a stored new manifest means every file arrived";
      }
    }
  }
  // Printed and not asserted, since how many rounds get that far depends on the random kill times
  // and the speed of the machine.
  std::cerr << "rounds that ended after the stored manifest was written: " << sawNewManifest << " of 6\n";
  // After any interruption, the next run completes the update.
  server.SetDelay(0);
  BundleDownloaderComponent* updater = nullptr;
  const Outcome outcome = RunUpdate(updater);
  ASSERT_FALSE(outcome.error) << ErrorText(outcome);
  for (const auto& [name, bytes] : newFiles) EXPECT_EQ(ReadFile(writable / name), bytes) << name;
  EXPECT_EQ(ReadFile(writable / "Version.txt"), JsonHelper::ToJson(*updater->VersionConfig));
}

}  // namespace
