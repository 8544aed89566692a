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
  enum class Stage { Downloading, Writing, Written, Flushing, Durable };
  std::string name;
  std::string target;
  std::string temporary;
  Stage stage = Stage::Downloading;
  // The running request, or null once its body has been taken.
  WebRequestAsync* request = nullptr;
  // Body bytes taken from the finished request (counted by Progress after the request is gone).
  uint64_t received = 0;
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

void BundleDownloaderComponent::Changed() {
  changedMeanwhile_ = true;
  if (!changed_) return;
  TaskCompletionSource<> changed = std::move(*changed_);
  changed_.reset();
  changed.TrySetResult();
}

void BundleDownloaderComponent::StartQueued() {
  using Stage = PendingFile::Stage;
  std::size_t downloading = 0;
  std::size_t bodies = 0;
  for (const auto& file : inFlight_) {
    downloading += file->stage == Stage::Downloading ? 1 : 0;
    bodies += file->stage == Stage::Downloading || file->stage == Stage::Writing ? 1 : 0;
  }
  while (!bundles.empty() && inFlight_.size() < MaxFilesInFlight && downloading < MaxDownloads && bodies < MaxBodies) {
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
    ++downloading;
    ++bodies;
    Fetch(file).Detach();
  }
}

void BundleDownloaderComponent::StartFlush() {
  using Stage = PendingFile::Stage;
  if (flushing_ || !disk_) return;
  std::vector<std::shared_ptr<PendingFile>> written;
  bool moving = false;  // a file is still being downloaded or written: it will wake the pass
  for (const auto& file : inFlight_) {
    if (file->stage == Stage::Written) written.push_back(file);
    moving = moving || file->stage == Stage::Downloading || file->stage == Stage::Writing;
  }
  if (written.empty()) return;
  // Every flush waits for a commit of the whole file system (other programs' data included), so
  // files are flushed in batches, unless nothing else would come along to join the batch.
  if (moving && written.size() < FlushBatch && inFlight_.size() < MaxFilesInFlight) return;
  Flush(std::move(written)).Detach();
}

Task<> BundleDownloaderComponent::Flush(std::vector<std::shared_ptr<PendingFile>> files) {
  const int64_t id = InstanceId();
  flushing_ = true;
  std::vector<std::string> paths;
  for (const auto& file : files) {
    file->stage = PendingFile::Stage::Flushing;
    paths.push_back(file->temporary);
  }
  auto failures = std::make_shared<std::vector<std::exception_ptr>>(paths.size());
  std::function<void()> work = [paths = std::move(paths), failures] {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      try {
        FileHelper::FlushFile(paths[i]);
      } catch (...) {
        (*failures)[i] = std::current_exception();
      }
    }
  };
  Task<> done = disk_->Run(std::move(work));
  co_await done;
  if (InstanceId() != id) co_return;
  flushing_ = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!(*failures)[i]) {
      files[i]->stage = PendingFile::Stage::Durable;
      continue;
    }
    try {
      std::rethrow_exception((*failures)[i]);
    } catch (const std::exception& e) {
      Log::Error(StringHelper::Fmt("download bundle error: {0}\n{1}", files[i]->name, e));
    }
    Fetch(files[i]).Detach();
    if (InstanceId() != id) co_return;
  }
  Changed();
}

Task<> BundleDownloaderComponent::Fetch(std::shared_ptr<PendingFile> file) {
  const int64_t id = InstanceId();
  for (;;) {
    try {
      co_await DownloadOne(file);
      break;
    } catch (const std::exception& e) {
      if (InstanceId() == id) {
        Log::Error(StringHelper::Fmt("download bundle error: {0}\n{1}", file->name, e));
      }
    }
    if (InstanceId() != id) co_return;  // disposed meanwhile
  }
  if (InstanceId() != id) co_return;
  file->stage = PendingFile::Stage::Written;
  Changed();
}

Task<> BundleDownloaderComponent::DownloadOne(std::shared_ptr<PendingFile> file) {
  const int64_t id = InstanceId();
  auto* request = ComponentFactory::Create<WebRequestAsync>();
  file->stage = PendingFile::Stage::Downloading;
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
  // The digest and the write run off the main thread. (Built as named objects: temporaries with
  // captures inside a co_await expression are not safe with every compiler.)
  std::function<void()> work = [body = std::move(body), md5Expected = expected.MD5, target = file->target,
                                temporary = file->temporary] {
    const std::string md5 = MD5Helper::BytesMD5(body);
    if (!EqualIgnoringCase(md5, md5Expected)) {
      throw Exception("MD5 mismatch: expected " + md5Expected + ", got " + md5);
    }
    fs::create_directories(fs::path(target).parent_path());
    FileHelper::WriteAllBytesStartFlush(temporary, body);
  };
  Task<> written = disk_->Run(std::move(work));
  file->stage = PendingFile::Stage::Writing;
  // The download slot is free: the next file may start.
  Changed();
  co_await written;
}

Task<> BundleDownloaderComponent::Update() {
  const int64_t id = InstanceId();
  updating_ = true;
  try {
    baseUrl_ = BaseUrl();
    if (!disk_) disk_ = std::make_unique<DiskWorker>(DiskThreads);
    for (;;) {
      changedMeanwhile_ = false;
      StartQueued();
      StartFlush();
      // Installed in queue order: a checked temporary file, flushed to disk, replaces the target.
      while (!inFlight_.empty() && inFlight_.front()->stage == PendingFile::Stage::Durable) {
        const std::shared_ptr<PendingFile> file = inFlight_.front();
        bool installed = false;
        try {
          FileHelper::ReplaceFile(file->temporary, file->target);
          installed = true;
        } catch (const std::exception& e) {
          Log::Error(StringHelper::Fmt("download bundle error: {0}\n{1}", file->name, e));
        }
        if (!installed) {
          Fetch(file).Detach();
          break;
        }
        foldersToSync_.insert(fs::path(file->target).parent_path().string());
        inFlight_.pop_front();
        webRequest = nullptr;
        downloadedBundles.insert(file->name);
        downloadingBundle = "";
        changedMeanwhile_ = true;  // room for more
      }
      if (inFlight_.empty() && bundles.empty()) break;
      if (!inFlight_.empty()) {
        downloadingBundle = inFlight_.front()->name;
        webRequest = inFlight_.front()->request;
      }
      if (changedMeanwhile_) continue;
      changed_.emplace();
      Task<> next = changed_->GetTask();
      co_await next;
      if (InstanceId() != id) co_return;  // disposed meanwhile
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
  // The update pass waits on changed_, the files on their requests and on disk work: dropping
  // each abandons (destroys) whoever waits. Dropping the worker joins its threads first.
  changed_.reset();
  std::unique_ptr<DiskWorker> disk = std::move(disk_);
  disk.reset();
  for (const auto& file : files) {
    if (file->request != nullptr) std::exchange(file->request, nullptr)->Dispose();
    std::error_code ignored;
    fs::remove(file->temporary, ignored);
  }
  webRequest = nullptr;
  updating_ = false;
  flushing_ = false;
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
