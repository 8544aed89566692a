/*
 * Builds one shared object on first use from a function-local setting; a path set after that no
 * longer reaches the object.
 */
#include "bridges/httpController.h"

namespace OrvModel {

namespace {

std::string& ConfiguredPath() {
  static std::string path = "https://127.0.0.1/recommended.json";
  return path;
}

}  // namespace

void httpController::SetRecommendedPath(std::string path) { ConfiguredPath() = std::move(path); }

httpController& httpController::Instance() {
  static httpController httpInstance(ConfiguredPath());
  return httpInstance;
}

}  // namespace OrvModel
