// Content update: the updater working off a queue of 200 files (50 MB in all) from a local HTTP
// server, each body checked against the manifest (size and MD5) and stored atomically (temporary
// file flushed to disk, then renamed), frames run back to back; against fetching the same URLs from
// the same server with the curl command-line tool (one process, plain writes, no checks). Both
// sides write into fresh folders on the same file system.

#include "config/GlobalConfigComponent.h"
#include "content/BundleDownloaderComponent.h"
#include "content/MD5Helper.h"
#include "content/UpdaterTypes.h"
#include "core/ComponentFactory.h"
#include "core/CoreTypes.h"
#include "core/DLLType.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "platform/engine/host/Host.h"

#include "BaselineReporter.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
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

}  // namespace

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
