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
#include <functional>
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

struct BundleDownloaderComponent::PendingFile {
  std::string name;
  std::string target;
  std::string temporary;
  // The running request, or null once its body has been taken.
  WebRequestAsync* request = nullptr;
  // Body bytes taken from the finished request (counted by Progress after the request is gone).
  uint64_t received = 0;
  // Whether the temporary file holds the checked body, flushed to disk.
  bool written = false;
  // Fetch of this file.
  Task<> task;
};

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

void BundleDownloaderComponent::UpdateAsync() {
  // A second pass would find the queue empty while files are still under way and store the
  // manifest before them.
  if (updating_) return;
  Update().Detach();
}

void BundleDownloaderComponent::StartQueued() {
  while (inFlight_.size() < MaxFilesInFlight && !bundles.empty()) {
    std::string target = SafeTargetPath(bundles.front());
    if (target.empty()) {
      bundles.pop_front();
      continue;
    }
    // The same target twice (two spellings of one path): the second waits until the first is
    // stored, so that two writers never share a temporary file.
    const bool busy = std::any_of(inFlight_.begin(), inFlight_.end(),
                                  [&](const auto& file) { return file->target == target; });
    if (busy) break;
    auto file = std::make_shared<PendingFile>();
    file->name = bundles.front();
    file->temporary = FileHelper::TemporaryPath(target);
    file->target = std::move(target);
    bundles.pop_front();
    inFlight_.push_back(file);
    file->task = Fetch(file);
  }
}

Task<> BundleDownloaderComponent::Fetch(std::shared_ptr<PendingFile> file) {
  const int64_t id = InstanceId();
  for (;;) {
    try {
      co_await DownloadOne(file);
      co_return;
    } catch (const std::exception& e) {
      if (InstanceId() == id) {
        Log::Error(StringHelper::Fmt("download bundle error: {0}\n{1}", file->name, e));
      }
    }
    if (InstanceId() != id) co_return;  // disposed meanwhile
  }
}

Task<> BundleDownloaderComponent::DownloadOne(std::shared_ptr<PendingFile> file) {
  const int64_t id = InstanceId();
  auto* request = ComponentFactory::Create<WebRequestAsync>();
  file->request = request;
  file->received = 0;
  if (!inFlight_.empty() && inFlight_.front() == file) webRequest = request;
  // Disposes the request when the attempt ends (or as soon as its body has been taken).
  struct Release {
    BundleDownloaderComponent* self;
    PendingFile* file;
    WebRequestAsync* request;
    void operator()() {
      if (request == nullptr) return;
      if (self->webRequest == request) self->webRequest = nullptr;
      if (file->request == request) file->request = nullptr;
      std::exchange(request, nullptr)->Dispose();
    }
    ~Release() { (*this)(); }
  } release{this, file.get(), request};

  const std::string url = baseUrl_ + "StreamingAssets/" + file->name;
  co_await request->DownloadAsync(url);
  if (InstanceId() != id) co_return;
  std::vector<uint8_t> body = request->Request->TakeBody();
  file->received = body.size();
  release();
  // Only a body that matches the server's manifest is installed.
  const FileVersionInfo& expected = VersionConfig->FileInfoDict.at(file->name);
  if (static_cast<int64_t>(body.size()) != expected.Size) {
    throw Exception("size mismatch: expected " + std::to_string(expected.Size) + " bytes, got " +
                    std::to_string(body.size()));
  }
  if (!disk_) throw InvalidOperationException("the updater is not running");
  // The digest and the flushed write run off the main thread; the data is on disk before the
  // update renames the temporary file over the target. (Built as named objects: temporaries with
  // captures inside a co_await expression are not safe with every compiler.)
  std::function<void()> work = [body = std::move(body), md5Expected = expected.MD5, target = file->target,
                                temporary = file->temporary] {
    const std::string md5 = MD5Helper::BytesMD5(body);
    if (!EqualIgnoringCase(md5, md5Expected)) {
      throw Exception("MD5 mismatch: expected " + md5Expected + ", got " + md5);
    }
    fs::create_directories(fs::path(target).parent_path());
    FileHelper::WriteAllBytesFlushed(temporary, body);
  };
  Task<> written = disk_->Run(std::move(work));
  co_await written;
  if (InstanceId() != id) co_return;
  file->written = true;
}

Task<> BundleDownloaderComponent::Update() {
  const int64_t id = InstanceId();
  updating_ = true;
  try {
    baseUrl_ = BaseUrl();
    if (!disk_) disk_ = std::make_unique<DiskWorker>(DiskThreads);
    for (;;) {
      StartQueued();
      if (inFlight_.empty()) break;
      const std::shared_ptr<PendingFile> file = inFlight_.front();
      downloadingBundle = file->name;
      webRequest = file->request;
      co_await file->task;
      // The finished coroutine holds the file: free it now.
      file->task = Task<>();
      if (InstanceId() != id) co_return;  // disposed meanwhile
      // Installed in queue order: the checked, flushed temporary file replaces the target.
      bool installed = false;
      try {
        FileHelper::ReplaceFile(file->temporary, file->target);
        installed = true;
      } catch (const std::exception& e) {
        Log::Error(StringHelper::Fmt("download bundle error: {0}\n{1}", file->name, e));
      }
      if (!installed) {
        file->written = false;
        file->task = Fetch(file);
        continue;
      }
      foldersToSync_.insert(fs::path(file->target).parent_path().string());
      inFlight_.pop_front();
      webRequest = nullptr;
      downloadedBundles.insert(file->name);
      downloadingBundle = "";
    }
    downloadingBundle = "";
    webRequest = nullptr;
    for (const std::string& folder : foldersToSync_) FileHelper::SyncFolder(folder);
    foldersToSync_.clear();
    const std::string text = JsonHelper::ToJson(*VersionConfig);
    const std::string path = (fs::path(PathHelper::AppHotfixResPath()) / VersionFileName).string();
    FileHelper::WriteAllBytesAtomic(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  } catch (const std::exception& e) {
    updating_ = false;
    Log::Error(e);
    // Whoever waits learns of the failure instead of waiting for ever.
    if (Tcs) Tcs->TrySetException(std::current_exception());
    co_return;
  }
  updating_ = false;
  if (Tcs) Tcs->TrySetResult(true);
}

void BundleDownloaderComponent::PollDisk() {
  if (!disk_) return;
  disk_->Poll();
  // The threads go with the update that needed them (not from inside Poll, which may have resumed
  // the update's end).
  if (!updating_ && disk_ && disk_->Pending() == 0) disk_.reset();
}

void BundleDownloaderComponent::Dispose() {
  if (IsDisposed()) return;
  std::deque<std::shared_ptr<PendingFile>> files = std::move(inFlight_);
  inFlight_.clear();
  // Joins the threads; whoever awaits disk work is abandoned.
  std::unique_ptr<DiskWorker> disk = std::move(disk_);
  disk.reset();
  for (const auto& file : files) {
    // Aborting the request abandons its awaiters; a finished fetch is freed with its task.
    if (file->request != nullptr) std::exchange(file->request, nullptr)->Dispose();
    file->task = Task<>();
    std::error_code ignored;
    fs::remove(file->temporary, ignored);
  }
  webRequest = nullptr;
  updating_ = false;
  foldersToSync_.clear();
  Component::Dispose();
}

int32_t BundleDownloaderComponent::Progress() const {
  if (!VersionConfig || TotalSize == 0) return 0;
  int64_t arrived = 0;
  for (const auto& name : downloadedBundles) {
    const auto found = VersionConfig->FileInfoDict.find(name);
    if (found != VersionConfig->FileInfoDict.end()) arrived += found->second.Size;
  }
  bool currentCounted = false;
  for (const auto& file : inFlight_) {
    if (file->request != nullptr) {
      arrived += static_cast<int64_t>(file->request->ByteDownloaded());
      currentCounted = currentCounted || file->request == webRequest;
    } else {
      arrived += static_cast<int64_t>(file->received);
    }
  }
  if (webRequest != nullptr && !currentCounted) arrived += static_cast<int64_t>(webRequest->ByteDownloaded());
  return static_cast<int32_t>(static_cast<float>(arrived) * 100.0f / static_cast<float>(TotalSize));
}

void UiBundleDownloaderComponentAwakeSystem::Awake(BundleDownloaderComponent* self) {
  self->bundles.clear();
  self->downloadedBundles.clear();
  self->downloadingBundle = "";
}

}  // namespace OrvModel
