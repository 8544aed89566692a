#pragma once

#include "core/OneThreadSynchronizationContext.h"
#include "platform/engine/scene/Behaviour.h"

namespace OrvModel {

// The framework's per-frame loop without any start-up: the engine calls it at creation, before
// the first frame, every frame, late in every frame and at quit. Hosts that set the framework up
// themselves (servers, tests) use it; a game client uses Init, which adds the start-up sequence.
// Main thread only; none of its calls catches exceptions.
class FrameLoop : public Engine::Behaviour {
 public:
  // When created: the engine's target frame rate becomes 60.
  void Awake() override;
  // Before the first frame: installs the main-thread context.
  void Start() override;
  // Every frame: drains the main-thread context, then the gameplay module's update hook (if set),
  // then the event system's start and update systems.
  void Update() override;
  // Late in every frame: the late-update hook (if set), then the late-update systems.
  void LateUpdate() override;
  // At quit: the quit hook (if set), then Game::Close().
  void OnApplicationQuit() override;

  // The main-thread context, created with the loop.
  OneThreadSynchronizationContext contex;
};

}  // namespace OrvModel
