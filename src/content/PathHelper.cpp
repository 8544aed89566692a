/*
 * Builds the content folder paths from the engine host's values, asking for them anew on each
 * call.
 */
#include "content/PathHelper.h"

#include "platform/engine/host/Host.h"

#include <filesystem>

namespace OrvModel {

std::string PathHelper::AppHotfixResPath() {
  if (Engine::Host::IsMobilePlatform()) {
    return Engine::Host::persistentDataPath() + "/" + Engine::Host::productName() + "/";
  }
  return Engine::Host::streamingAssetsPath();
}

std::string PathHelper::AppResPath() { return Engine::Host::streamingAssetsPath(); }

std::string PathHelper::AppResPath4Web() {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(Engine::Host::streamingAssetsPath(), error);
  // If absolute() fails, the host's path is used unchanged; otherwise generic_string supplies the
  // forward slashes a URL needs.
  return "file://" + (error ? Engine::Host::streamingAssetsPath() : absolute.generic_string());
}

}  // namespace OrvModel
