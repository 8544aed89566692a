#pragma once

#include "core/Task.h"

namespace OrvModel {

// The start-up content step.
class BundleHelper {
 public:
  // Raises "LoadingBegin", makes the bundle manifest available to the bundle manager, then raises
  // "LoadingFinish". A failure ends the step with it; "LoadingFinish" is then not raised.
  static Task<> DownloadBundle();
  // With content bundles (Define::IsAsync): opens the manifest bundle "StreamingAssets" through the
  // root scene's bundle manager and keeps its manifest for dependency lookups. Completes at once.
  static Task<> StartDownLoadResources();
};

}  // namespace OrvModel
