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
#include <string_view>
#include <utility>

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

// A body that does not match its manifest entry: what arrived, for the error that ends the retries.
class BodyMismatch : public Exception {
 public:
  BodyMismatch(std::string message, uint64_t size, std::string md5)
      : Exception(std::move(message)), Size(size), MD5(std::move(md5)) {}
  uint64_t Size;
  std::string MD5;
};

// Reads a manifest text; a refusal is logged as one line naming the source, then rethrown.
OrvModel::VersionConfig ReadManifest(std::string_view text, const std::string& source) {
  try {
    return JsonHelper::FromJson<OrvModel::VersionConfig>(text);
  } catch (const std::exception& e) {
    Log::Error("refused version manifest " + source + ": " + e.what());
    throw;
  }
}

std::string_view AsText(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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

std::string BundleDownloaderComponent::SafeTargetPath(const std::string& root, const std::string& fileName,
                                                      std::unordered_map<std::string, std::string>& folders,
                                                      std::string& reason) {
  reason = UnsafeReason(fileName);
  if (!reason.empty()) return "";
  std::error_code error;
  // The folder part resolves once per folder; the leaf needs a look of its own only when it is a
  // link (a file name can be a link as well as a folder).
  const std::size_t slash = fileName.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash);
  auto found = folders.find(folder);
  if (found == folders.end()) {
    const fs::path resolved = folder.empty() ? fs::path(root) : fs::weakly_canonical(fs::path(root) / folder, error);
    std::string text;
    if (!error) {
      const auto relative = resolved.lexically_relative(root);
      if (!relative.empty() && *relative.begin() != "..") text = resolved.string();
    }
    found = folders.emplace(folder, std::move(text)).first;
  }
  fs::path resolved;
  if (!found->second.empty()) {
    resolved = fs::path(found->second) / fileName.substr(slash == std::string::npos ? 0 : slash + 1);
    std::error_code absent;  // a file not there yet is no link
    if (fs::is_symlink(fs::symlink_status(resolved, absent))) resolved = fs::weakly_canonical(resolved, error);
  }
  const auto relative = resolved.lexically_relative(root);
  if (found->second.empty() || error || relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") {
    reason = "resolves outside the bundle folder";
    return "";
  }
  return resolved.string();
}

std::string BundleDownloaderComponent::SafeTargetPath(const std::string& fileName) {
  std::error_code error;
  const fs::path root = fs::weakly_canonical(fs::absolute(PathHelper::AppHotfixResPath()), error);
  std::unordered_map<std::string, std::string> folders;
  std::string reason;
  std::string target = error ? std::string() : SafeTargetPath(root.string(), fileName, folders, reason);
  if (error) reason = "resolves outside the bundle folder";
  if (target.empty()) Log::Error("refused unsafe bundle file name \"" + fileName + "\": " + reason);
  return target;
}

// What StartAsync's background steps read and decide. Plain values only: the threads that fill it
// never touch reference-counted framework objects.
struct BundleDownloaderComponent::Plan {
  std::optional<OrvModel::VersionConfig> server;
  std::optional<OrvModel::VersionConfig> local;
  // Files to download, in the server manifest's order.
  std::vector<std::string> queue;
  int64_t queuedSize = 0;
};

Task<> BundleDownloaderComponent::RunOffThread(std::function<void()> work) {
  if (!disk_) disk_ = std::make_unique<DiskWorker>(DiskThreads);
  return disk_->Run(std::move(work));
}

Task<> BundleDownloaderComponent::StartAsync() {
  const int64_t id = InstanceId();
  // Disk threads stay while StartAsync runs (PollDisk would otherwise stop them between steps).
  struct Starting {
    BundleDownloaderComponent* self;
    int64_t id;
    Starting(BundleDownloaderComponent* s, int64_t i) : self(s), id(i) { self->starting_ = true; }
    ~Starting() {
      if (self->InstanceId() == id) self->starting_ = false;
    }
  } starting(this, id);
  const std::string baseUrl = BaseUrl();
  auto plan = std::make_shared<Plan>();

  std::vector<uint8_t> serverText;
  const std::string serverUrl = baseUrl + "StreamingAssets/" + VersionFileName;
  {
    auto* request = ComponentFactory::Create<WebRequestAsync>();
    DisposeGuard guard{request};
    co_await request->DownloadAsync(serverUrl, MaxManifestSize);
    serverText = request->Request->TakeBody();
  }
  // A manifest of many files takes a while to read: the main thread only waits for it. (Work is
  // built as a named object: temporaries with captures inside a co_await expression are not safe
  // with every compiler.)
  std::function<void()> readServer = [plan, text = std::move(serverText), serverUrl] {
    plan->server = ReadManifest(AsText(text), serverUrl);
  };
  Task<> serverRead = RunOffThread(std::move(readServer));
  // A stored local manifest is read at the same time, on the other disk thread; a failure of the
  // server's still comes first.
  const fs::path writable = fs::path(PathHelper::AppHotfixResPath()) / VersionFileName;
  const bool stored = fs::exists(writable);
  std::optional<Task<>> localRead;
  if (stored) {
    std::function<void()> readLocal = [plan, path = writable] {
      plan->local = ReadManifest(ReadAllText(path), path.string());
    };
    localRead.emplace(RunOffThread(std::move(readLocal)));
  }
  std::exception_ptr failure;
  try {
    co_await serverRead;
  } catch (...) {
    failure = std::current_exception();
  }
  if (localRead) {
    try {
      co_await *localRead;
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  if (InstanceId() != id) co_return;
  VersionConfig = MakeRef<OrvModel::VersionConfig>(std::move(*plan->server));
  plan->server.reset();

  if (!stored) {
    std::vector<uint8_t> localText;
    const std::string localUrl = JoinUrl(PathHelper::AppResPath4Web(), VersionFileName);
    {
      auto* request = ComponentFactory::Create<WebRequestAsync>();
      DisposeGuard guard{request};
      co_await request->DownloadAsync(localUrl, MaxManifestSize);
      localText = request->Request->TakeBody();
    }
    std::function<void()> readLocal = [plan, text = std::move(localText), localUrl] {
      plan->local = ReadManifest(AsText(text), localUrl);
    };
    co_await RunOffThread(std::move(readLocal));
  }
  if (InstanceId() != id) co_return;

  auto* timers = Game::Scene()->GetComponent<TimerComponent>();
  if (timers == nullptr) throw InvalidOperationException("the root scene has no TimerComponent");
  co_await timers->WaitAsync(500);
  if (InstanceId() != id) co_return;  // disposed meanwhile

  // The comparison and the deletions run off the main thread too. The server manifest stays alive
  // in this frame until the work is done (the frame goes only after the disk threads stopped).
  std::error_code rootError;
  const fs::path root = fs::weakly_canonical(fs::absolute(PathHelper::AppHotfixResPath()), rootError);
  if (rootError) throw Exception("cannot resolve the bundle folder " + PathHelper::AppHotfixResPath() + ": " + rootError.message());
  const Ref<OrvModel::VersionConfig> server = VersionConfig;
  std::function<void()> compare = [plan, server = server.get(), root = root.string()] {
    std::unordered_map<std::string, std::string> folders;
    std::string reason;
    auto refused = [&](const std::string& name) {
      Log::Error("refused unsafe bundle file name \"" + name + "\": " + reason);
    };
    // Files the server no longer lists go from the writable folder; the read-only folder is never
    // touched. The stored manifest itself stays until it is replaced.
    for (const auto& [name, info] : plan->local->FileInfoDict) {
      if (server->FileInfoDict.contains(name) || name == VersionFileName) continue;
      const std::string target = SafeTargetPath(root, name, folders, reason);
      if (target.empty()) {
        refused(name);
        continue;
      }
      std::error_code error;
      if (fs::is_regular_file(target, error)) fs::remove(target, error);
      if (error) Log::Error("cannot delete " + target + ": " + error.message());
    }
    for (const auto& [name, info] : server->FileInfoDict) {
      const auto found = plan->local->FileInfoDict.find(name);
      if (found != plan->local->FileInfoDict.end() && found->second.MD5 == info.MD5) continue;
      if (name == VersionFileName) continue;
      if (SafeTargetPath(root, name, folders, reason).empty()) {
        refused(name);
        continue;
      }
      plan->queue.push_back(name);
      plan->queuedSize += info.Size;
    }
    plan->local.reset();
  };
  co_await RunOffThread(std::move(compare));
  if (InstanceId() != id) co_return;

  for (auto& name : plan->queue) bundles.push_back(std::move(name));
  TotalSize += plan->queuedSize;
  plan.reset();
  if (!bundles.empty()) co_await WaitAsync();
}

struct BundleDownloaderComponent::PendingFile {
  // Waiting: paused before its next attempt (it keeps its download slot).
  enum class Stage { Downloading, Waiting, Writing, Written, Flushing, Durable };
  std::string name;
  std::string target;
  std::string temporary;
  Stage stage = Stage::Downloading;
  // The running request, or null once its body has been taken.
  WebRequestAsync* request = nullptr;
  // Body bytes taken from the finished request (counted by Progress after the request is gone).
  uint64_t received = 0;
  // Failed attempts so far, and what the last one received.
  int32_t failures = 0;
  std::string lastReceived;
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

int64_t BundleDownloaderComponent::RetryDelay(int32_t failures) const {
  int64_t delay = std::max<int64_t>(FirstRetryDelay, 0);
  const int64_t cap = std::max<int64_t>(MaxRetryDelay, 0);
  for (int32_t i = 1; i < failures && delay < cap; ++i) delay = delay > cap / 2 ? cap : delay * 2;
  return std::min(delay, cap);
}

void BundleDownloaderComponent::StartQueued() {
  using Stage = PendingFile::Stage;
  std::size_t downloading = 0;
  std::size_t bodies = 0;
  for (const auto& file : inFlight_) {
    const bool slot = file->stage == Stage::Downloading || file->stage == Stage::Waiting;
    downloading += slot ? 1 : 0;
    bodies += slot || file->stage == Stage::Writing ? 1 : 0;
  }
  while (!bundles.empty() && inFlight_.size() < MaxFilesInFlight && downloading < MaxDownloads && bodies < MaxBodies) {
    // Checked again when it starts: the folder may have changed since the manifests were compared.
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
    Fetch(file, false).Detach();
  }
}

void BundleDownloaderComponent::StartFlush() {
  using Stage = PendingFile::Stage;
  if (flushing_ || !disk_) return;
  std::vector<std::shared_ptr<PendingFile>> written;
  bool moving = false;  // a file is still being downloaded or written: it will wake the pass
  for (const auto& file : inFlight_) {
    if (file->stage == Stage::Written) written.push_back(file);
    moving = moving || file->stage == Stage::Downloading || file->stage == Stage::Waiting || file->stage == Stage::Writing;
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
    std::string reason;
    try {
      std::rethrow_exception((*failures)[i]);
    } catch (const std::exception& e) {
      reason = e.what();
    }
    files[i]->lastReceived = "";
    if (CountFailure(*files[i], reason)) Fetch(files[i], true).Detach();
    if (InstanceId() != id) co_return;
  }
  Changed();
}

bool BundleDownloaderComponent::CountFailure(PendingFile& file, const std::string& reason) {
  ++file.failures;
  // Caused by the server's bytes or the network: the reason alone, without a stack trace.
  Log::Error(StringHelper::Fmt("download bundle error: {0}\n{1}", file.name, reason));
  if (file.failures < std::max(MaxAttempts, 1)) return true;
  if (failure_) return false;
  std::string expected = "an entry of the manifest";
  if (VersionConfig) {
    if (const auto found = VersionConfig->FileInfoDict.find(file.name); found != VersionConfig->FileInfoDict.end()) {
      expected = std::to_string(found->second.Size) + " bytes with MD5 " + found->second.MD5;
    }
  }
  const std::string received = file.lastReceived.empty() ? "last failure: " + reason : "received " + file.lastReceived;
  failure_ = std::make_exception_ptr(Exception("download bundle failed after " + std::to_string(file.failures) +
                                               " attempts: " + file.name + ": expected " + expected + ", " + received));
  // Wakes the update pass, which stops the other files and fails the wait.
  Changed();
  return false;
}

Task<> BundleDownloaderComponent::Fetch(std::shared_ptr<PendingFile> file, bool retry) {
  const int64_t id = InstanceId();
  for (;; retry = true) {
    if (retry) {
      file->stage = PendingFile::Stage::Waiting;
      file->received = 0;
      auto* timers = Game::Scene()->GetComponent<TimerComponent>();
      if (timers == nullptr || !retryCancel_) co_return;
      // A cancelled pause never ends: this attempt is dropped with the update.
      Task<bool> pause = timers->WaitAsync(RetryDelay(file->failures), retryCancel_->Token());
      co_await pause;
      if (InstanceId() != id || failure_) co_return;
    }
    std::string reason;
    try {
      co_await DownloadOne(file);
      break;
    } catch (const BodyMismatch& e) {
      reason = e.what();
      file->lastReceived = std::to_string(e.Size) + " bytes with MD5 " + e.MD5;
    } catch (const std::exception& e) {
      reason = e.what();
      file->lastReceived = "";
    }
    if (InstanceId() != id) co_return;  // disposed meanwhile
    if (!CountFailure(*file, reason)) co_return;
  }
  if (InstanceId() != id) co_return;
  file->stage = PendingFile::Stage::Written;
  Changed();
}

Task<> BundleDownloaderComponent::DownloadOne(std::shared_ptr<PendingFile> file) {
  const int64_t id = InstanceId();
  const FileVersionInfo expected = VersionConfig->FileInfoDict.at(file->name);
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
  // A body that passes the declared size is cut off there: the transfer fails at once.
  co_await request->DownloadAsync(url, static_cast<uint64_t>(expected.Size));
  if (InstanceId() != id) co_return;
  std::vector<uint8_t> body = request->Request->TakeBody();
  file->received = body.size();
  release();
  if (!disk_) throw InvalidOperationException("the updater is not running");
  // Only a body that matches the server's manifest is installed. The digest and the write run off
  // the main thread. (Built as named objects: temporaries with captures inside a co_await
  // expression are not safe with every compiler.)
  std::function<void()> work = [body = std::move(body), size = expected.Size, md5Expected = expected.MD5,
                                target = file->target, temporary = file->temporary] {
    const std::string md5 = MD5Helper::BytesMD5(body);
    if (static_cast<int64_t>(body.size()) != size) {
      throw BodyMismatch("size mismatch: expected " + std::to_string(size) + " bytes, got " +
                             std::to_string(body.size()),
                         body.size(), md5);
    }
    if (!EqualIgnoringCase(md5, md5Expected)) {
      throw BodyMismatch("MD5 mismatch: expected " + md5Expected + ", got " + md5, body.size(), md5);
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

Task<> BundleDownloaderComponent::Stop() {
  for (const auto& file : inFlight_) {
    if (file->request != nullptr) std::exchange(file->request, nullptr)->Dispose();
  }
  webRequest = nullptr;
  // The pauses end without resuming their files; the disk work stops in PollDisk, outside the
  // worker's own Poll (this pass may be running inside it).
  if (retryCancel_) retryCancel_->Cancel();
  retryCancel_.reset();
  stopRequested_ = true;
  stopped_.emplace();
  Task<> stopped = stopped_->GetTask();
  co_await stopped;
}

Task<> BundleDownloaderComponent::Update() {
  const int64_t id = InstanceId();
  updating_ = true;
  failure_ = nullptr;
  retryCancel_.emplace();
  try {
    baseUrl_ = BaseUrl();
    if (!disk_) disk_ = std::make_unique<DiskWorker>(DiskThreads);
    for (;;) {
      if (failure_) {
        co_await Stop();
        if (InstanceId() != id) co_return;
        std::rethrow_exception(failure_);
      }
      changedMeanwhile_ = false;
      StartQueued();
      StartFlush();
      // Installed in queue order: a checked temporary file, flushed to disk, replaces the target.
      while (!failure_ && !inFlight_.empty() && inFlight_.front()->stage == PendingFile::Stage::Durable) {
        const std::shared_ptr<PendingFile> file = inFlight_.front();
        std::string reason;
        try {
          FileHelper::ReplaceFile(file->temporary, file->target);
        } catch (const std::exception& e) {
          reason = e.what();
        }
        if (!reason.empty()) {
          file->lastReceived = "";
          if (CountFailure(*file, reason)) Fetch(file, true).Detach();
          break;
        }
        foldersToSync_.insert(fs::path(file->target).parent_path().string());
        inFlight_.pop_front();
        webRequest = nullptr;
        const bool counted = storedFor_ == VersionConfig.get() && storedCount_ == downloadedBundles.size();
        if (downloadedBundles.insert(file->name).second && counted) {
          storedSize_ += VersionConfig->FileInfoDict.at(file->name).Size;
          ++storedCount_;
        }
        downloadingBundle = "";
        changedMeanwhile_ = true;  // room for more
      }
      if (failure_) continue;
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
    // The folders and the stored manifest (large for a manifest of many files) are written off
    // the main thread; the manifest stays alive in this frame until the work is done.
    const Ref<OrvModel::VersionConfig> manifest = VersionConfig;
    std::function<void()> store = [folders = std::move(foldersToSync_), config = manifest.get(),
                                   path = (fs::path(PathHelper::AppHotfixResPath()) / VersionFileName).string()] {
      for (const std::string& folder : folders) FileHelper::SyncFolder(folder);
      const std::string text = JsonHelper::ToJson(*config);
      FileHelper::WriteAllBytesAtomic(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    };
    foldersToSync_.clear();
    Task<> stored = disk_->Run(std::move(store));
    co_await stored;
    if (InstanceId() != id) co_return;
  } catch (const std::exception& e) {
    updating_ = false;
    retryCancel_.reset();
    // A file that kept failing is the server's fault: its one line; anything else with its trace.
    if (failure_) {
      Log::Error(e.what());
    } else {
      Log::Error(e);
    }
    // Whoever waits learns of the failure instead of waiting for ever.
    if (Tcs) Tcs->TrySetException(std::current_exception());
    co_return;
  }
  updating_ = false;
  retryCancel_.reset();
  if (Tcs) Tcs->TrySetResult(true);
}

void BundleDownloaderComponent::PollDisk() {
  if (disk_) disk_->Poll();
  if (stopRequested_) {
    // Running work ends before the temporary files go; the files not stored go back to the queue,
    // in their order, for a later WaitAsync.
    stopRequested_ = false;
    disk_.reset();
    flushing_ = false;
    for (auto file = inFlight_.rbegin(); file != inFlight_.rend(); ++file) {
      std::error_code ignored;
      fs::remove((*file)->temporary, ignored);
      bundles.push_front((*file)->name);
    }
    inFlight_.clear();
    downloadingBundle = "";
    changed_.reset();
    if (stopped_) {
      TaskCompletionSource<> stopped = std::move(*stopped_);
      stopped_.reset();
      stopped.TrySetResult();
    }
    return;
  }
  // The threads go with the update that needed them (not from inside Poll, which may have resumed
  // the update's end).
  if (!updating_ && !starting_ && disk_ && disk_->Pending() == 0) disk_.reset();
}

void BundleDownloaderComponent::Dispose() {
  if (IsDisposed()) return;
  std::deque<std::shared_ptr<PendingFile>> files = std::move(inFlight_);
  inFlight_.clear();
  // The update pass waits on changed_ or stopped_, the files on their requests, on pauses and on
  // disk work: dropping each abandons (destroys) whoever waits. Dropping the worker joins its
  // threads first.
  changed_.reset();
  stopped_.reset();
  std::unique_ptr<DiskWorker> disk = std::move(disk_);
  disk.reset();
  for (const auto& file : files) {
    if (file->request != nullptr) std::exchange(file->request, nullptr)->Dispose();
    std::error_code ignored;
    fs::remove(file->temporary, ignored);
  }
  if (retryCancel_) retryCancel_->Cancel();
  retryCancel_.reset();
  webRequest = nullptr;
  updating_ = false;
  starting_ = false;
  flushing_ = false;
  stopRequested_ = false;
  failure_ = nullptr;
  foldersToSync_.clear();
  storedFor_ = nullptr;
  // A pooled updater does not keep a manifest of many files alive.
  VersionConfig = nullptr;
  Component::Dispose();
}

int32_t BundleDownloaderComponent::Progress() const {
  if (!VersionConfig || TotalSize <= 0) return 0;
  if (storedFor_ != VersionConfig.get() || storedCount_ != downloadedBundles.size()) {
    storedSize_ = 0;
    for (const auto& name : downloadedBundles) {
      const auto found = VersionConfig->FileInfoDict.find(name);
      if (found != VersionConfig->FileInfoDict.end()) storedSize_ += found->second.Size;
    }
    storedCount_ = downloadedBundles.size();
    storedFor_ = VersionConfig.get();
  }
  int64_t arrived = storedSize_;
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
  // Whatever a server sends, and whatever callers put into the set, the percentage stays a percentage.
  const float percent = static_cast<float>(arrived) * 100.0f / static_cast<float>(TotalSize);
  return static_cast<int32_t>(std::clamp(percent, 0.0f, 100.0f));
}

void UiBundleDownloaderComponentAwakeSystem::Awake(BundleDownloaderComponent* self) {
  self->bundles.clear();
  self->downloadedBundles.clear();
  self->downloadingBundle = "";
}

}  // namespace OrvModel
