#pragma once

namespace OrvModel {

// The start-up object: the engine calls it at creation, before the first frame, every frame,
// late in every frame and at quit. It drives the framework's per-frame loop and tears the
// framework down at exit. Main thread only; none of its calls catches exceptions.
class Init {
 public:
  // Every frame: the gameplay module's update hook (if set), then the event system's start and
  // update systems.
  void Update();
  // Late in every frame: the late-update hook (if set), then the late-update systems.
  void LateUpdate();
  // At quit: the quit hook (if set), then Game::Close().
  void OnApplicationQuit();
};

}  // namespace OrvModel
