/*
 * Builds the "ContentUpdater" module by registering four lifecycle system types, among them the
 * per-frame pollers that complete web requests and web fetches; registration order fixes the run
 * order of systems of one type.
 */
#include "content/UpdaterTypes.h"

#include "content/BundleDownloaderComponent.h"
#include "content/WebFetchAsync.h"
#include "content/WebRequestAsync.h"
#include "core/ObjectSystemAttribute.h"

namespace OrvModel {

Assembly ContentUpdaterTypes() {
  Assembly types("ContentUpdater");
  types.Register<UiBundleDownloaderComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<BundleDownloaderComponentUpdateSystem>(ObjectSystemAttribute());
  types.Register<WebRequestUpdateSystem>(ObjectSystemAttribute());
  types.Register<WebFetchUpdateSystem>(ObjectSystemAttribute());
  return types;
}

}  // namespace OrvModel
