#pragma once

#include <string>

namespace OrvModel {

// Holder of the remote configuration address (RecommendedPath); nothing in the runtime fetches
// it. A plain process-wide object made on first use, not placed on a scene object.
class httpController {
 public:
  // The process-wide object, made on first use.
  static httpController& Instance();
  // Sets the address the next first use gives RecommendedPath (a setting of the game).
  static void SetRecommendedPath(std::string path);

  void Start() {}
  void LoadHttpImage() {}

  // Fixed when the object is made.
  const std::string RecommendedPath;

 private:
  explicit httpController(std::string path) : RecommendedPath(std::move(path)) {}
};

}  // namespace OrvModel
