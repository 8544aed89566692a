#pragma once

#include "content/VersionConfig.h"
#include "content/WebRequestAsync.h"
#include "core/Component.h"
#include "core/Object.h"
#include "core/SystemKinds.h"
#include "core/TaskCompletionSource.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>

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
  // The request of the current file, or null.
  WebRequestAsync* webRequest = nullptr;
  // Completed when the download queue has been worked off.
  std::optional<TaskCompletionSource<bool>> Tcs;

  // Reads the server's and the local manifest, deletes local files the server no longer lists,
  // queues new and changed files and waits until they are stored. Fails when a manifest cannot
  // be fetched or read.
  Task<> StartAsync();
  // True at once when nothing is queued or downloading; otherwise true once the queue is worked off.
  Task<bool> WaitAsync();
  // Starts working off the queue and returns at once.
  void UpdateAsync();
  // Percentage (0 to 100) of the bytes of this update that have arrived.
  int32_t Progress() const;

  // The writable-folder path of a manifest file name, or "" (with an error log) when the name is
  // unsafe: empty, absolute, with a "..", "." or empty segment, a backslash, a drive prefix, a NUL,
  // or resolving outside the writable bundle folder.
  static std::string SafeTargetPath(const std::string& fileName);

 private:
  // Folders that received files in this update, flushed once before the manifest is written.
  std::set<std::string> foldersToSync_;
  Task<> Update();
  // Downloads one file and stores it once its size and digest match the server's manifest.
  Task<> DownloadOne(const std::string& name, const std::string& target);
};

// Creates the empty queue and set of a new updater.
class UiBundleDownloaderComponentAwakeSystem : public AwakeSystem<BundleDownloaderComponent> {
 public:
  void Awake(BundleDownloaderComponent* self) override;
};

}  // namespace OrvModel
