#include "content/BundleDownloaderComponent.h"

#include "config/GlobalConfigComponent.h"
#include "content/FileHelper.h"
#include "content/MD5Helper.h"
#include "content/PathHelper.h"
#include "core/ComponentFactory.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/JsonHelper.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/StringHelper.h"
#include "core/TimerComponent.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace OrvModel {

namespace {

constexpr const char* VersionFileName = "Version.txt";

// Disposes a request when the scope ends, on success and on failure alike.
struct DisposeGuard {
  WebRequestAsync* request;
  ~DisposeGuard() { request->Dispose(); }
};

std::string BaseUrl() {
  if (GlobalConfigComponent::Instance == nullptr) {
    throw InvalidOperationException("the global configuration is not loaded");
  }
  return GlobalConfigComponent::Instance->GlobalProto.GetUrl();
}

std::string ReadAllText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw Exception("cannot read " + path.string());
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string JoinUrl(std::string folder, const std::string& name) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder + name;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// Why a manifest file name may not be used as a path below the bundle folder, or "" when it may.
std::string UnsafeReason(const std::string& name) {
  if (name.empty()) return "empty name";
  if (name.find('\0') != std::string::npos) return "contains a NUL character";
  if (name.find('\\') != std::string::npos) return "contains a backslash";
  if (name.front() == '/') return "absolute path";
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    return "drive prefix";
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (name.compare(start, end - start, "..") == 0) return "contains a \"..\" segment";
    start = end + 1;
  }
  if (name.back() == '/') return "names a folder";
  return "";
}

}  // namespace

std::string BundleDownloaderComponent::SafeTargetPath(const std::string& fileName) {
  std::string reason = UnsafeReason(fileName);
  std::string target;
  if (reason.empty()) {
    std::error_code error;
    const fs::path root = fs::weakly_canonical(fs::absolute(PathHelper::AppHotfixResPath()), error);
    const fs::path resolved = error ? fs::path() : fs::weakly_canonical(root / fileName, error);
    const auto relative = resolved.lexically_relative(root);
    if (error || relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") {
      reason = "resolves outside the bundle folder";
    } else {
      target = resolved.string();
    }
  }
  if (!reason.empty()) {
    Log::Error("refused unsafe bundle file name \"" + fileName + "\": " + reason);
    return "";
  }
  return target;
}

Task<> BundleDownloaderComponent::StartAsync() {
  const std::string baseUrl = BaseUrl();
  {
    auto* request = ComponentFactory::Create<WebRequestAsync>();
    DisposeGuard guard{request};
    co_await request->DownloadAsync(baseUrl + "StreamingAssets/" + VersionFileName);
    VersionConfig = JsonHelper::FromJson<Ref<OrvModel::VersionConfig>>(request->Request->text());
  }

  Ref<OrvModel::VersionConfig> local;
  const fs::path writable = fs::path(PathHelper::AppHotfixResPath()) / VersionFileName;
  if (fs::exists(writable)) {
    local = JsonHelper::FromJson<Ref<OrvModel::VersionConfig>>(ReadAllText(writable));
  } else {
    auto* request = ComponentFactory::Create<WebRequestAsync>();
    DisposeGuard guard{request};
    co_await request->DownloadAsync(JoinUrl(PathHelper::AppResPath4Web(), VersionFileName));
    local = JsonHelper::FromJson<Ref<OrvModel::VersionConfig>>(request->Request->text());
  }

  auto* timers = Game::Scene()->GetComponent<TimerComponent>();
  if (timers == nullptr) throw InvalidOperationException("the root scene has no TimerComponent");
  const int64_t id = InstanceId();
  co_await timers->WaitAsync(500);
  if (InstanceId() != id) co_return;  // disposed meanwhile

  // Files the server no longer lists go from the writable folder; the read-only folder is never
  // touched. The stored manifest itself stays until it is replaced.
  for (const auto& [name, info] : local->FileInfoDict) {
    if (VersionConfig->FileInfoDict.contains(name) || name == VersionFileName) continue;
    const std::string target = SafeTargetPath(name);
    if (target.empty()) continue;
    std::error_code error;
    if (fs::is_regular_file(target, error)) fs::remove(target, error);
    if (error) Log::Error("cannot delete " + target + ": " + error.message());
  }

  for (const auto& [name, info] : VersionConfig->FileInfoDict) {
    const auto found = local->FileInfoDict.find(name);
    if (found != local->FileInfoDict.end() && found->second.MD5 == info.MD5) continue;
    if (name == VersionFileName) continue;
    if (SafeTargetPath(name).empty()) continue;
    bundles.push_back(name);
    TotalSize += info.Size;
  }

  if (!bundles.empty()) co_await WaitAsync();
}

Task<bool> BundleDownloaderComponent::WaitAsync() {
  if (bundles.empty() && downloadingBundle.empty()) {
    TaskCompletionSource<bool> done;
    done.SetResult(true);
    return done.GetTask();
  }
  Tcs.emplace();
  Task<bool> task = Tcs->GetTask();
  UpdateAsync();
  return task;
}

void BundleDownloaderComponent::UpdateAsync() { Update().Detach(); }

Task<> BundleDownloaderComponent::DownloadOne(const std::string& name, const std::string& target) {
  webRequest = ComponentFactory::Create<WebRequestAsync>();
  WebRequestAsync* request = webRequest;
  struct Release {
    BundleDownloaderComponent* self;
    WebRequestAsync* request;
    ~Release() {
      if (self->webRequest == request) self->webRequest = nullptr;
      request->Dispose();
    }
  } release{this, request};

  co_await request->DownloadAsync(BaseUrl() + "StreamingAssets/" + name);
  const std::vector<uint8_t>& body = request->Request->bytes();
  // Only a body that matches the server's manifest is installed.
  const FileVersionInfo& expected = VersionConfig->FileInfoDict.at(name);
  if (static_cast<int64_t>(body.size()) != expected.Size) {
    throw Exception("size mismatch: expected " + std::to_string(expected.Size) + " bytes, got " +
                    std::to_string(body.size()));
  }
  const std::string md5 = MD5Helper::BytesMD5(body);
  if (!EqualIgnoringCase(md5, expected.MD5)) {
    throw Exception("MD5 mismatch: expected " + expected.MD5 + ", got " + md5);
  }
  fs::create_directories(fs::path(target).parent_path());
  // The folders are flushed once, before the manifest that records the files is written.
  FileHelper::WriteAllBytesAtomic(target, body, false);
  foldersToSync_.insert(fs::path(target).parent_path().string());
}

Task<> BundleDownloaderComponent::Update() {
  const int64_t id = InstanceId();
  try {
    while (!bundles.empty()) {
      downloadingBundle = bundles.front();
      bundles.pop_front();
      const std::string target = SafeTargetPath(downloadingBundle);
      while (!target.empty()) {
        std::exception_ptr failure;
        try {
          co_await DownloadOne(downloadingBundle, target);
        } catch (const std::exception& e) {
          failure = std::current_exception();
          if (InstanceId() == id) {
            Log::Error(StringHelper::Fmt("download bundle error: {0}\n{1}", downloadingBundle, e));
          }
        }
        if (InstanceId() != id) co_return;  // disposed meanwhile
        if (!failure) break;
      }
      webRequest = nullptr;
      if (!target.empty()) downloadedBundles.insert(downloadingBundle);
      downloadingBundle = "";
    }
    for (const std::string& folder : foldersToSync_) FileHelper::SyncFolder(folder);
    foldersToSync_.clear();
    const std::string text = JsonHelper::ToJson(*VersionConfig);
    const std::string path = (fs::path(PathHelper::AppHotfixResPath()) / VersionFileName).string();
    FileHelper::WriteAllBytesAtomic(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  } catch (const std::exception& e) {
    Log::Error(e);
    // Whoever waits learns of the failure instead of waiting for ever.
    if (Tcs) Tcs->TrySetException(std::current_exception());
    co_return;
  }
  if (Tcs) Tcs->TrySetResult(true);
}

int32_t BundleDownloaderComponent::Progress() const {
  if (!VersionConfig || TotalSize == 0) return 0;
  int64_t arrived = 0;
  for (const auto& name : downloadedBundles) {
    const auto found = VersionConfig->FileInfoDict.find(name);
    if (found != VersionConfig->FileInfoDict.end()) arrived += found->second.Size;
  }
  if (webRequest != nullptr) arrived += static_cast<int64_t>(webRequest->ByteDownloaded());
  return static_cast<int32_t>(static_cast<float>(arrived) * 100.0f / static_cast<float>(TotalSize));
}

void UiBundleDownloaderComponentAwakeSystem::Awake(BundleDownloaderComponent* self) {
  self->bundles.clear();
  self->downloadedBundles.clear();
  self->downloadingBundle = "";
}

}  // namespace OrvModel
