#pragma once

#include "content/DiskWorker.h"
#include "content/VersionConfig.h"
#include "content/WebRequestAsync.h"
#include "core/CancellationToken.h"
#include "core/Component.h"
#include "core/Object.h"
#include "core/SystemKinds.h"
#include "core/TaskCompletionSource.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace OrvModel {

// The content updater: brings the writable bundle folder in line with the server's version
// manifest, then stores that manifest as the local one. Add it to a scene and await StartAsync.
class BundleDownloaderComponent : public Component {
 public:
  // The server's manifest, set by StartAsync.
  Ref<OrvModel::VersionConfig> VersionConfig;
  // Files still to download, first in first out.
  std::deque<std::string> bundles;
  // Sum of the sizes of all files queued by StartAsync.
  int64_t TotalSize = 0;
  // Files downloaded and stored completely.
  std::set<std::string> downloadedBundles;
  // The file being downloaded; "" when none.
  std::string downloadingBundle;
  // The request of the current file (the oldest one not yet stored), or null.
  WebRequestAsync* webRequest = nullptr;
  // Completed when the download queue has been worked off.
  std::optional<TaskCompletionSource<bool>> Tcs;

  // Files downloaded at once.
  static constexpr std::size_t MaxDownloads = 3;
  // Bodies held in memory at once (downloading, or being checked and written).
  static constexpr std::size_t MaxBodies = 6;
  // Files started and not yet installed (the others wait as flushed temporary files).
  static constexpr std::size_t MaxFilesInFlight = 32;
  // Written files flushed together (fewer, when nothing else is under way).
  static constexpr std::size_t FlushBatch = 16;
  // Background threads that read and compare manifests, check digests and write files to disk.
  static constexpr std::size_t DiskThreads = 2;

  // Settings, read when an update starts (a pooled updater keeps what was set).
  // Failed attempts of one file after which the wait fails with an error naming the file (at
  // least 1).
  int32_t MaxAttempts = 5;
  // Pause before the second attempt of a file, in milliseconds; it doubles with every further
  // failure up to MaxRetryDelay.
  int64_t FirstRetryDelay = 1000;
  int64_t MaxRetryDelay = 30000;
  // Largest version manifest accepted, in bytes (about 1.4 million entries).
  uint64_t MaxManifestSize = uint64_t{128} << 20;

  // Reads the server's and the local manifest, deletes local files the server no longer lists,
  // queues new and changed files and waits until they are stored. Fails when a manifest cannot
  // be fetched or read, or when a file fails MaxAttempts times. Reading, comparing and deleting
  // run on background threads; VersionConfig must not be changed while StartAsync runs.
  Task<> StartAsync();
  // True at once when nothing is queued or downloading; otherwise true once the queue is worked
  // off. Fails when one file failed MaxAttempts times (its name, the expected and the received
  // size and digest in the message); the files not yet stored then go back to the queue.
  Task<bool> WaitAsync();
  // Starts working off the queue and returns at once; does nothing while the queue is being
  // worked off already (names queued meanwhile are taken by the running pass).
  void UpdateAsync();
  // Percentage (0 to 100) of the bytes of this update that have arrived: files stored, and the
  // bytes received for the files under way.
  int32_t Progress() const;
  // Hands finished disk work back to the running update (called once per frame).
  void PollDisk();
  // Pause before the next attempt of a file that has failed `failures` times, in milliseconds.
  int64_t RetryDelay(int32_t failures) const;

  // Stops the update: aborts the requests under way, waits for the disk work that is running,
  // removes temporary files of files not yet stored, lets go of VersionConfig, then disposes the
  // component.
  void Dispose() override;

  // The writable-folder path of a manifest file name, or "" (with an error log) when the name is
  // unsafe: empty, absolute, with a "..", "." or empty segment, a backslash, a drive prefix, a NUL,
  // or resolving outside the writable bundle folder.
  static std::string SafeTargetPath(const std::string& fileName);
  // The same below `root` (an absolute, canonical folder), with the reason instead of a log line.
  // `folders` remembers how each parent folder resolved, so that a manifest of many files in few
  // folders costs one lookup of each folder. Any thread.
  static std::string SafeTargetPath(const std::string& root, const std::string& fileName,
                                    std::unordered_map<std::string, std::string>& folders, std::string& reason);

 private:
  // A file under way: downloaded, checked and written to its temporary file by its own task,
  // flushed to disk in batches, then renamed over the target by the update pass, in queue order.
  struct PendingFile;

  // What StartAsync's background steps read and decide.
  struct Plan;

  // Files under way in queue order.
  std::deque<std::shared_ptr<PendingFile>> inFlight_;
  // Cancels the pauses between attempts when the update stops.
  std::optional<CancellationTokenSource> retryCancel_;
  // Why the update stops: a file failed MaxAttempts times.
  std::exception_ptr failure_;
  // The update pass waits on this while PollDisk stops the disk work (outside the worker's Poll).
  std::optional<TaskCompletionSource<>> stopped_;
  bool stopRequested_ = false;
  bool starting_ = false;
  // Progress's sum of the sizes of downloadedBundles, valid while the set has storedCount_ names
  // and VersionConfig is storedFor_ (so that reading it each frame costs no walk over the set).
  mutable int64_t storedSize_ = 0;
  mutable std::size_t storedCount_ = 0;
  mutable const OrvModel::VersionConfig* storedFor_ = nullptr;
  // Digests, writes and flushes, off the main thread; exists while an update runs.
  std::unique_ptr<DiskWorker> disk_;
  // Wakes the update pass when a file moved on.
  std::optional<TaskCompletionSource<>> changed_;
  bool changedMeanwhile_ = false;
  bool flushing_ = false;
  bool updating_ = false;
  std::string baseUrl_;
  // Folders that received files in this update, flushed once before the manifest is written.
  std::set<std::string> foldersToSync_;

  Task<> Update();
  // Starts queued files within the limits above.
  void StartQueued();
  // Flushes every written file in one batch (the file system commits them together), unless a batch
  // is being flushed already.
  void StartFlush();
  Task<> Flush(std::vector<std::shared_ptr<PendingFile>> files);
  // Downloads, checks and writes one file to its temporary file, again after each failure (after a
  // pause first when `retry` is set).
  Task<> Fetch(std::shared_ptr<PendingFile> file, bool retry);
  // Counts a failed attempt of the file and logs it; false (and the update stops) once the file
  // has failed MaxAttempts times.
  bool CountFailure(PendingFile& file, const std::string& reason);
  // Ends the update pass with the failure: stops every file under way, puts the files not stored
  // back at the front of the queue.
  Task<> Stop();
  // Runs work on the disk threads (started when needed).
  Task<> RunOffThread(std::function<void()> work);
  // One attempt of Fetch: fails when the request fails or the body does not match the manifest.
  Task<> DownloadOne(std::shared_ptr<PendingFile> file);
  // Wakes the update pass.
  void Changed();
};

// Creates the empty queue and set of a new updater.
class UiBundleDownloaderComponentAwakeSystem : public AwakeSystem<BundleDownloaderComponent> {
 public:
  void Awake(BundleDownloaderComponent* self) override;
};

// Hands finished disk work back to the updater once per frame.
class BundleDownloaderComponentUpdateSystem : public UpdateSystem<BundleDownloaderComponent> {
 public:
  void Update(BundleDownloaderComponent* self) override { self->PollDisk(); }
};

}  // namespace OrvModel
