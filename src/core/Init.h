#pragma once

#include "core/OneThreadSynchronizationContext.h"
#include "platform/engine/scene/Behaviour.h"

#include <functional>

namespace OrvModel {

// The start-up object: the engine calls it at creation, before the first frame, every frame,
// late in every frame and at quit. It drives the framework's per-frame loop and tears the
// framework down at exit. Main thread only; none of its calls catches exceptions.
class Init : public Engine::Behaviour {
 public:
  // When created: the engine's target frame rate becomes 60.
  void Awake() override;
  // Before the first frame: installs the main-thread context, keeps its scene object across engine
  // scene changes, then runs the start-up sequence (StartUp). The sequence needs every subsystem,
  // so the host that embeds the runtime provides it.
  void Start() override;
  // Every frame: drains the main-thread context, then the gameplay module's update hook (if set),
  // then the event system's start and update systems.
  void Update() override;
  // Late in every frame: the late-update hook (if set), then the late-update systems.
  void LateUpdate() override;
  // At quit: the quit hook (if set), then Game::Close().
  void OnApplicationQuit() override;

  // The main-thread context, created with the start-up object.
  OneThreadSynchronizationContext contex;
  // The start-up sequence run by Start(); empty runs nothing.
  std::function<void()> StartUp;
};

}  // namespace OrvModel
