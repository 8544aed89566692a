// Content update: the updater working off a queue of 200 files (50 MB in all) from a local HTTP
// server, each body checked against the manifest (size and MD5) and stored atomically (temporary
// file flushed to disk, then renamed), frames run back to back; against fetching the same URLs from
// the same server with the curl command-line tool (one process, plain writes, no checks). Both
// sides write into fresh folders on the same file system.
//
// Manifests of many files: StartAsync over a server manifest and a stored local one of N entries
// each (the server's from the local HTTP server, the local one from the writable folder), with
// `changed` entries whose digest differs (those files are downloaded, checked and stored, and then
// the server manifest is stored); `changed` -1 is a first install: the local manifest lists nothing,
// every file is checked (its name and folder) and queued, and the run is measured until the queue
// is built (the downloads are not waited for). Orv's figure is the time the main thread spends in StartAsync and
// in the frames until it is done (frames 1 ms apart; its 500 ms pause is not counted); the wall time
// is a counter. The baseline is plain single-threaded code doing the same work: an HTTP GET of the
// server manifest (cpp-httplib), reading the local one, parsing both (Boost.JSON), checking every
// size, comparing digests through a hash map, then the same downloads, checks and atomic writes.

#include "config/GlobalConfigComponent.h"
#include "content/BundleDownloaderComponent.h"
#include "content/MD5Helper.h"
#include "content/UpdaterTypes.h"
#include "core/ComponentFactory.h"
#include "core/CoreTypes.h"
#include "core/DLLType.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/JsonHelper.h"
#include "core/Task.h"
#include "platform/engine/host/Host.h"

#include "BaselineReporter.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <boost/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <map>
#include <random>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace OrvModel;

constexpr int FileCount = 200;
constexpr std::size_t FileSize = 250'000;  // 200 x 250 kB = 50 MB

// The files, their manifest and the server, made once.
struct Fixture {
  Fixture() {
    dir = fs::temp_directory_path() / ("orv-bench-updater-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "ro");
    std::mt19937 rng(42);
    for (int i = 0; i < FileCount; ++i) {
      std::string bytes(FileSize, '\0');
      for (auto& c : bytes) c = static_cast<char>(rng());
      const std::string name = "bundles/" + std::to_string(i) + ".bundle";
      manifest.FileInfoDict[name] = FileVersionInfo{name, MD5Helper::GetMD5Hash(bytes), static_cast<int64_t>(bytes.size())};
      files[name] = std::move(bytes);
    }
    server.Get(R"(/Android1/StreamingAssets/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
      const auto found = files.find(request.matches[1]);
      if (found == files.end()) {
        response.status = 404;
        return;
      }
      response.set_content(found->second, "application/octet-stream");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    base = "http://127.0.0.1:" + std::to_string(port) + "/Android1/StreamingAssets/";
  }
  ~Fixture() {
    server.stop();
    thread.join();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  fs::path dir;
  std::map<std::string, std::string> files;
  VersionConfig manifest;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string base;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// Whether every file lies in the folder with its size (and no temporary file is left).
bool AllStored(const Fixture& fixture, const fs::path& folder) {
  std::error_code ec;
  for (const auto& [name, bytes] : fixture.files) {
    if (fs::file_size(folder / name, ec) != bytes.size() || ec) return false;
    if (fs::exists(folder / (name + ".orvtmp"))) return false;
  }
  return true;
}

void OrvUpdate(benchmark::State& state) {
  auto& fixture = Shared();
  Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
  Engine::Host::SetContentFolder((fixture.dir / "ro").string());
  Engine::Host::SetDataFolder((fixture.dir / "data").string());
  Engine::Host::SetProductName("Game");
  Game::Close();
  Assembly types("Bench");
  types.Append(CoreTypes()).Append(ContentUpdaterTypes());
  Game::EventSystem()->Add(DLLType::Model, std::move(types));
  auto* config = ComponentFactory::Create<GlobalConfigComponent>();
  config->GlobalProto = GlobalProto{"http://127.0.0.1:" + std::to_string(fixture.port) + "/", "", "1"};
  GlobalConfigComponent::Instance = config;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(fixture.dir / "data");
    fs::create_directories(fixture.dir / "data" / "Game");
    auto* updater = ComponentFactory::Create<BundleDownloaderComponent>();
    updater->VersionConfig = MakeRef<VersionConfig>(fixture.manifest);
    for (const auto& [name, info] : fixture.manifest.FileInfoDict) {
      updater->bundles.push_back(name);
      updater->TotalSize += info.Size;
    }
    state.ResumeTiming();
    Task<bool> done = updater->WaitAsync();
    while (!done.IsCompleted()) Game::EventSystem()->Update();
    state.PauseTiming();
    if (updater->downloadedBundles.size() != static_cast<std::size_t>(FileCount) ||
        !AllStored(fixture, fixture.dir / "data" / "Game")) {
      state.SkipWithError("update incomplete");
    }
    updater->Dispose();
    state.ResumeTiming();
  }
  GlobalConfigComponent::Instance = nullptr;
  Game::Close();
  state.counters["items"] = FileCount;
  state.SetBytesProcessed(state.iterations() * FileCount * static_cast<int64_t>(FileSize));
}

void BaselineUpdate(benchmark::State& state) {
  auto& fixture = Shared();
  const fs::path out = fixture.dir / "curl";
  // One plain invocation for all 200 files ("curl -s -f -o FILE URL -o FILE URL ..."): its fastest
  // plain form, fetching one after the other over a reused connection, writing each file (no
  // digest, no temporary file, no flush to disk).
  std::string command = "curl -s -f";
  int i = 0;
  for (const auto& [name, info] : fixture.manifest.FileInfoDict) {
    command += " -o '" + (out / (std::to_string(i++) + ".bundle")).string() + "' '" + fixture.base + name + "'";
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    state.PauseTiming();
    std::size_t stored = 0;
    for (const auto& entry : fs::directory_iterator(out)) stored += entry.file_size() == FileSize ? 1 : 0;
    if (stored != static_cast<std::size_t>(FileCount)) state.SkipWithError("curl stored too few files");
    state.ResumeTiming();
  }
  state.counters["items"] = FileCount;
  state.SetBytesProcessed(state.iterations() * FileCount * static_cast<int64_t>(FileSize));
}

BENCHMARK(OrvUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BaselineUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A server manifest of `entries` files and a local one that differs in the digests of the first
// `changed` (those files are served), with the server on its own port.
struct ManifestFixture {
  ManifestFixture(int entries, int changed) {
    const bool firstInstall = changed < 0;
    dir = fs::temp_directory_path() / ("orv-bench-manifest-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "ro");
    VersionConfig server, local;
    for (int i = 0; i < entries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "b%02d/%06d.bndl", i % 100, i);
      const std::string bytes = "content of " + std::string(name);
      const std::string md5 = MD5Helper::GetMD5Hash(bytes);
      server.FileInfoDict[name] = FileVersionInfo{name, md5, static_cast<int64_t>(bytes.size())};
      if (!firstInstall) local.FileInfoDict[name] = FileVersionInfo{name, i < changed ? MD5Helper::GetMD5Hash("old") : md5, 3};
      if (i < changed) files[name] = bytes;
    }
    serverText = JsonHelper::ToJson(server);
    localText = JsonHelper::ToJson(local);
    http.Get(R"(/Android1/StreamingAssets/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
      const std::string name = request.matches[1];
      if (name == "Version.txt") {
        response.set_content(serverText, "application/octet-stream");
        return;
      }
      const auto found = files.find(name);
      if (found == files.end()) {
        response.status = 404;
        return;
      }
      response.set_content(found->second, "application/octet-stream");
    });
    port = http.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ManifestFixture() {
    http.stop();
    thread.join();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A fresh writable folder holding only the local manifest.
  fs::path FreshFolder(const std::string& name) const {
    const fs::path folder = dir / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "Version.txt", std::ios::binary) << localText;
    return folder;
  }

  fs::path dir;
  std::string serverText, localText;
  std::map<std::string, std::string> files;
  httplib::Server http;
  std::thread thread;
  int port = 0;
};

void OrvManifestStart(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const int changed = static_cast<int>(state.range(1));
  ManifestFixture fixture(entries, changed);
  Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
  Engine::Host::SetContentFolder((fixture.dir / "ro").string());
  Engine::Host::SetDataFolder((fixture.dir / "data").string());
  Engine::Host::SetProductName("Game");
  Game::Close();
  Assembly types("Bench");
  types.Append(CoreTypes()).Append(ContentUpdaterTypes());
  Game::EventSystem()->Add(DLLType::Model, std::move(types));
  auto* config = ComponentFactory::Create<GlobalConfigComponent>();
  config->GlobalProto = GlobalProto{"http://127.0.0.1:" + std::to_string(fixture.port) + "/", "", "1"};
  GlobalConfigComponent::Instance = config;
  using Clock = std::chrono::steady_clock;
  double wallSeconds = 0;
  double longestFrame = 0;
  for (auto _ : state) {
    fixture.FreshFolder("data/Game");
    auto* updater = ComponentFactory::Create<BundleDownloaderComponent>();
    bool done = false;
    bool failed = false;
    auto run = [](BundleDownloaderComponent* updater, bool& done, bool& failed) -> Task<> {
      try {
        co_await updater->StartAsync();
      } catch (...) {
        failed = true;
      }
      done = true;
    };
    const auto wallStart = Clock::now();
    auto start = Clock::now();
    run(updater, done, failed).Detach();
    Clock::duration mainThread = Clock::now() - start;
    while (!done && !(changed < 0 && !updater->bundles.empty())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      start = Clock::now();
      Game::EventSystem()->Update();
      const auto frame = Clock::now() - start;
      mainThread += frame;
      longestFrame = std::max(longestFrame, std::chrono::duration<double>(frame).count());
    }
    const std::size_t queued = updater->bundles.size() + BundleDownloaderComponent::MaxDownloads;
    if (failed || (changed >= 0 && updater->downloadedBundles.size() != static_cast<std::size_t>(changed)) ||
        (changed < 0 && queued < static_cast<std::size_t>(entries)) ||
        updater->VersionConfig->FileInfoDict.size() != static_cast<std::size_t>(entries)) {
      state.SkipWithError("update failed");
    }
    // Letting go of the manifest is part of the main thread's bill.
    start = Clock::now();
    updater->Dispose();
    mainThread += Clock::now() - start;
    wallSeconds += std::chrono::duration<double>(Clock::now() - wallStart).count();
    state.SetIterationTime(std::chrono::duration<double>(mainThread).count());
  }
  GlobalConfigComponent::Instance = nullptr;
  Game::Close();
  state.counters["wall_ms"] = benchmark::Counter(wallSeconds * 1000 / static_cast<double>(state.iterations()));
  state.counters["longest_frame_ms"] = benchmark::Counter(longestFrame * 1000);
  state.counters["manifest_MB"] = benchmark::Counter(static_cast<double>(fixture.serverText.size()) / 1e6);
}

// Writes bytes to a temporary file, flushes it, renames it over the target.
bool WriteAtomic(const fs::path& path, std::string_view bytes) {
  const std::string temporary = path.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  ::close(fd);
  return written && ::rename(temporary.c_str(), path.c_str()) == 0;
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The target path of a manifest file name below root, or "" when the name is unsafe: no empty,
// "." or ".." segment, no backslash, NUL or leading "/", and the folder (resolved once per folder)
// and a leaf that is a link must lie inside root.
std::string PlainTarget(const fs::path& root, std::string_view name, std::unordered_map<std::string, fs::path>& folders) {
  if (name.empty() || name.front() == '/' || name.back() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return "";
  }
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return "";
    start = end + 1;
  }
  const std::size_t slash = name.rfind('/');
  const std::string folder(slash == std::string_view::npos ? std::string_view() : name.substr(0, slash));
  auto found = folders.find(folder);
  if (found == folders.end()) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(root / folder, error);
    const auto relative = resolved.lexically_relative(root);
    if (error || relative.empty() || *relative.begin() == "..") resolved.clear();
    found = folders.emplace(folder, std::move(resolved)).first;
  }
  if (found->second.empty()) return "";
  fs::path target = found->second / name.substr(slash == std::string_view::npos ? 0 : slash + 1);
  std::error_code absent;
  if (fs::is_symlink(fs::symlink_status(target, absent))) return "";
  return target.string();
}

void BaselineManifestStart(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const int changed = static_cast<int>(state.range(1));
  ManifestFixture fixture(entries, changed);
  constexpr int64_t maxTotal = int64_t{1} << 53;
  for (auto _ : state) {
    const fs::path folder = fixture.FreshFolder("baseline");
    const auto start = std::chrono::steady_clock::now();
    httplib::Client client("127.0.0.1", fixture.port);
    const auto reply = client.Get("/Android1/StreamingAssets/Version.txt");
    if (!reply || reply->status != 200) {
      state.SkipWithError("manifest fetch failed");
      break;
    }
    std::ifstream file(folder / "Version.txt", std::ios::binary);
    std::stringstream localText;
    localText << file.rdbuf();
    const boost::json::value server = boost::json::parse(reply->body);
    const boost::json::value local = boost::json::parse(localText.str());
    std::unordered_map<std::string_view, std::string_view> localDigests;
    const auto& localFiles = local.at("FileInfoDict").as_object();
    localDigests.reserve(localFiles.size());
    for (const auto& entry : localFiles) localDigests.emplace(entry.key(), entry.value().at("MD5").as_string());
    std::vector<std::pair<std::string, const boost::json::object*>> queue;
    std::unordered_map<std::string, fs::path> folders;
    const fs::path root = fs::canonical(folder);
    int64_t total = 0;
    for (const auto& entry : server.at("FileInfoDict").as_object()) {
      const auto& info = entry.value().as_object();
      const int64_t size = info.at("Size").as_int64();
      if (size < 0 || size > maxTotal - total) {
        state.SkipWithError("bad size");
        break;
      }
      total += size;
      const auto found = localDigests.find(entry.key());
      if (found != localDigests.end() && found->second == info.at("MD5").as_string()) continue;
      if (PlainTarget(root, entry.key(), folders).empty()) continue;
      queue.emplace_back(std::string(entry.key()), &info);
    }
    if (changed < 0) {
      // A first install: measured until the queue is built, as on Orv's side.
      benchmark::DoNotOptimize(queue.data());
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      continue;
    }
    for (const auto& [name, info] : queue) {
      const auto body = client.Get("/Android1/StreamingAssets/" + name);
      if (!body || body->status != 200 || static_cast<int64_t>(body->body.size()) != info->at("Size").as_int64() ||
          MD5Helper::GetMD5Hash(body->body) != info->at("MD5").as_string()) {
        state.SkipWithError("download failed");
        break;
      }
      fs::create_directories((folder / name).parent_path());
      if (!WriteAtomic(folder / name, body->body)) state.SkipWithError("write failed");
      SyncFolder((folder / name).parent_path());
    }
    if (!queue.empty()) {
      if (!WriteAtomic(folder / "Version.txt", boost::json::serialize(server))) state.SkipWithError("write failed");
      SyncFolder(folder);
    }
    benchmark::DoNotOptimize(total);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["manifest_MB"] = benchmark::Counter(static_cast<double>(fixture.serverText.size()) / 1e6);
}

BENCHMARK(OrvManifestStart)
    ->Args({100'000, -1})
    ->Args({100'000, 0})
    ->Args({100'000, 10})
    ->Args({300'000, -1})
    ->Args({300'000, 0})
    ->Args({300'000, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BaselineManifestStart)
    ->Args({100'000, -1})
    ->Args({100'000, 0})
    ->Args({100'000, 10})
    ->Args({300'000, -1})
    ->Args({300'000, 0})
    ->Args({300'000, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
