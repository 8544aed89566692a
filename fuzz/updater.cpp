// Fuzzes the content updater's decisions over a pair of manifests, without the network: every web
// request is answered in-process from the input. The input is sections separated by lines "%%":
//   1. the server's "Version.txt";
//   2. the local manifest: stored in the writable folder when it starts with '!' (the rest is the
//      file), otherwise served as the read-only folder's "Version.txt";
//   3+. served files, each "name\nbody"; a name without a section is answered "HTTP 404".
// Files the local manifest lists are present in the writable folder beforehand (those with plain
// names), next to untouchable files outside it. The update runs for a bounded number of frames.
//
// Findings: a file outside the writable folder created, changed or removed; a file installed whose
// bytes do not match the server's entry; a finished update that left a new or changed file out,
// or downloaded files without storing the server's manifest; a temporary file left behind;
// progress outside 0..100.

#include "ScratchFolder.h"
#include "config/GlobalConfigComponent.h"
#include "content/BundleDownloaderComponent.h"
#include "content/MD5Helper.h"
#include "content/UpdaterTypes.h"
#include "content/VersionConfig.h"
#include "core/ComponentFactory.h"
#include "core/CoreTypes.h"
#include "core/EventSystem.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/JsonHelper.h"
#include "core/Log.h"
#include "core/TimeHelper.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/web/WebRequest.h"

#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace OrvModel;

[[noreturn]] void Finding() { std::abort(); }

class QuietSink : public ILogSink {
 public:
  void Write(LogSeverity, std::string_view) override {}
};

constexpr std::string_view Separator = "\n%%\n";
constexpr const char* ServerBase = "http://content.invalid/";
// Enough frames for a few files with retries; the disk threads get a moment between frames.
constexpr int MaxFrames = 80;
// Requests answered per input; past this many the server stops replying (the requests stay under
// way until the updater is disposed).
constexpr int MaxAnswers = 24;
constexpr const char* OldBytes = "old";

struct Input {
  std::string server;
  std::string local;
  bool localStored = false;
  std::map<std::string, std::string> files;
};

Input Split(std::string_view text) {
  std::vector<std::string_view> sections;
  for (;;) {
    const auto at = text.find(Separator);
    sections.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + Separator.size());
  }
  Input input;
  input.server = sections[0];
  if (sections.size() > 1) {
    std::string_view local = sections[1];
    input.localStored = !local.empty() && local.front() == '!';
    if (input.localStored) local.remove_prefix(1);
    input.local = local;
  }
  for (std::size_t i = 2; i < sections.size(); ++i) {
    const auto line = sections[i].find('\n');
    const std::string_view name = sections[i].substr(0, line);
    const std::string_view body = line == std::string_view::npos ? std::string_view() : sections[i].substr(line + 1);
    input.files.emplace(name, body);
  }
  return input;
}

// Names the harness itself may create below the writable folder: plain segments only.
bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view segment = std::string_view(name).substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (const char c : segment) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.';
      if (!ok) return false;
    }
    start = end + 1;
  }
  return true;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every regular file below `dir` with its bytes, keyed by path.
std::map<std::string, std::string> Snapshot(const fs::path& dir, const fs::path& skip) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files.emplace(it->path().string(), ReadFile(it->path()));
  }
  return files;
}

std::optional<Ref<VersionConfig>> ReadManifest(const std::string& text) {
  try {
    auto manifest = JsonHelper::FromJson<Ref<VersionConfig>>(text);
    if (manifest) return manifest;
  } catch (const Exception&) {
  }
  return std::nullopt;
}

struct Outcome {
  bool done = false;
  bool failed = false;
};

Task<> Capture(Task<> task, Outcome& outcome) {
  try {
    co_await task;
  } catch (const std::exception&) {
    outcome.failed = true;
  }
  outcome.done = true;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietSink sink;
  static int64_t nowMs = 1'700'000'000'000;
  static const bool once = [] {
    Log::SetSink(&sink);
    TimeHelper::SetClockSource([] { return nowMs * 10'000; });
    return true;
  }();
  (void)once;

  const Input input = Split(std::string_view(reinterpret_cast<const char*>(data), size));
  const fs::path& root = OrvFuzz::ScratchFolder("updater");
  const fs::path writable = root / "data" / "Game";
  fs::remove_all(root);
  fs::create_directories(root / "ro");
  fs::create_directories(writable);
  WriteFile(root / "outside.txt", "keep");
  WriteFile(root / "data" / "Other" / "keep.bin", "keep");
  WriteFile(root / "ro" / "keep.bndl", "keep");
  if (input.localStored) WriteFile(writable / "Version.txt", input.local);
  std::set<std::string> preexisting;
  if (const auto local = ReadManifest(input.local)) {
    for (const auto& [name, info] : (*local)->FileInfoDict) {
      if (!PlainName(name) || name == "Version.txt" || fs::exists(writable / name)) continue;
      std::error_code error;
      fs::create_directories((writable / name).parent_path(), error);
      if (error || fs::is_directory(writable / name)) continue;
      WriteFile(writable / name, OldBytes);
      preexisting.insert((writable / name).string());
    }
  }
  const auto outsideBefore = Snapshot(root, writable);
  const auto writableBefore = Snapshot(writable, fs::path());

  Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
  Engine::Host::SetContentFolder((root / "ro").string());
  Engine::Host::SetDataFolder((root / "data").string());
  Engine::Host::SetProductName("Game");
  const std::string localUrl = "file://" + (root / "ro" / "Version.txt").string();
  int answers = 0;
  Engine::WebRequest::SetLocalResponder([&](const std::string& url) -> std::optional<Engine::WebRequest::LocalAnswer> {
    using Answer = Engine::WebRequest::LocalAnswer;
    if (++answers > MaxAnswers) return std::nullopt;
    auto bytes = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    if (url == localUrl) {
      if (input.localStored) return Answer{"Couldn't open file", 0, {}};
      return Answer{"", 0, bytes(input.local)};
    }
    const std::string prefix = std::string(ServerBase) + "Android1/StreamingAssets/";
    if (url.rfind(prefix, 0) != 0) return Answer{"", 404, {}};
    const std::string name = url.substr(prefix.size());
    if (name == "Version.txt") return Answer{"", 200, bytes(input.server)};
    const auto found = input.files.find(name);
    if (found == input.files.end()) return Answer{"", 404, {}};
    return Answer{"", 200, bytes(found->second)};
  });

  Game::Close();
  Assembly types("Fuzz");
  types.Append(CoreTypes()).Append(ContentUpdaterTypes());
  Game::EventSystem()->Add(DLLType::Model, std::move(types));
  auto* config = ComponentFactory::Create<GlobalConfigComponent>();
  config->GlobalProto = GlobalProto{ServerBase, "", "1", ""};
  GlobalConfigComponent::Instance = config;

  auto* updater = ComponentFactory::Create<BundleDownloaderComponent>();
  // Short pauses and few attempts, so that a file that never matches ends the update within the
  // frames run here (the clock moves 100 ms a frame).
  updater->MaxAttempts = 3;
  updater->FirstRetryDelay = 200;
  updater->MaxRetryDelay = 400;
  Outcome outcome;
  Capture(updater->StartAsync(), outcome).Detach();
  for (int frame = 0; frame < MaxFrames && !outcome.done; ++frame) {
    nowMs += 100;
    Game::EventSystem()->Update();
    std::this_thread::sleep_for(std::chrono::microseconds(20));
    const int32_t progress = updater->Progress();
    if (progress < 0 || progress > 100) Finding();
  }
  // Disk work may still be running at the end; the updater waits for it when disposed.
  const bool finished = outcome.done && !outcome.failed;
  const auto server = ReadManifest(input.server);
  if (finished && !server) Finding();
  updater->Dispose();
  GlobalConfigComponent::Instance = nullptr;
  Game::Close();
  Engine::WebRequest::SetLocalResponder(nullptr);

  // Nothing outside the writable folder moved.
  if (Snapshot(root, writable) != outsideBefore) Finding();

  // What each writable path may hold when the update wrote it: the bytes of a server entry.
  std::map<std::string, std::set<std::pair<std::string, int64_t>>> allowed;
  if (server) {
    for (const auto& [name, info] : (*server)->FileInfoDict) {
      if (name == "Version.txt") continue;
      const std::string target = BundleDownloaderComponent::SafeTargetPath(name);
      if (!target.empty()) allowed[target].emplace(info.MD5, info.Size);
    }
  }
  auto matches = [&](const std::string& path, const std::string& bytes) {
    const auto found = allowed.find(path);
    if (found == allowed.end()) return false;
    const std::string md5 = MD5Helper::GetMD5Hash(bytes);
    for (const auto& [expected, length] : found->second) {
      if (length != static_cast<int64_t>(bytes.size()) || expected.size() != md5.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < md5.size(); ++i) {
        same = same && std::tolower(static_cast<unsigned char>(expected[i])) == md5[i];
      }
      if (same) return true;
    }
    return false;
  };
  const auto writableAfter = Snapshot(writable, fs::path());
  const std::string stored = (writable / "Version.txt").string();
  for (const auto& [path, bytes] : writableAfter) {
    if (path.find(".orvtmp") != std::string::npos) Finding();  // a temporary left behind
    if (path == stored) continue;
    const auto before = writableBefore.find(path);
    if (before != writableBefore.end() && before->second == bytes) continue;  // untouched
    if (!matches(path, bytes)) Finding();
  }

  if (finished) {
    // Every server entry the local manifest did not list with the same digest was downloaded, and
    // then the server's manifest was stored. With nothing to download the stored manifest is left
    // as it was.
    const auto local = ReadManifest(input.local);
    if (!local) Finding();  // the update cannot finish without one
    std::set<std::string> queued;
    for (const auto& [name, info] : (*server)->FileInfoDict) {
      const auto found = (*local)->FileInfoDict.find(name);
      if (found != (*local)->FileInfoDict.end() && found->second.MD5 == info.MD5) continue;
      if (name == "Version.txt") continue;
      const std::string target = BundleDownloaderComponent::SafeTargetPath(name);
      if (!target.empty()) queued.insert(target);
    }
    if (!queued.empty()) {
      const auto storedManifest = ReadManifest(writableAfter.count(stored) ? writableAfter.at(stored) : "");
      if (!storedManifest) Finding();
      if (JsonHelper::ToJson((*storedManifest)->FileInfoDict) != JsonHelper::ToJson((*server)->FileInfoDict)) {
        Finding();
      }
    }
    for (const std::string& path : queued) {
      const auto found = writableAfter.find(path);
      if (found == writableAfter.end() || !matches(path, found->second)) Finding();
    }
  }
  return 0;
}
