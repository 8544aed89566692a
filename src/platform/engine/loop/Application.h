#pragma once

#include "platform/engine/scene/Behaviour.h"

#include <cstdint>
#include <functional>

namespace Engine {

// The frame loop. Each frame: native messages are delivered, then every live behaviour of an
// active scene object gets Start (before its first frame), Update, then scene loads and tweens
// advance and the frame hooks run, then LateUpdate; destroyed objects are freed at the end of the frame. At quit
// every behaviour gets OnApplicationQuit, once. Frames run at a target rate (60 by default) or as
// fast as possible. Main thread only.
class Application {
 public:
  // Target frames per second; 0 or less runs unthrottled.
  static void SetTargetFrameRate(int framesPerSecond);
  static int targetFrameRate();

  // Runs frames until quit is requested (or `frames` frames ran, when not negative), then the quit
  // moment.
  static void Run(int64_t frames = -1);
  // Runs one frame now (tests step frames by hand). Delta time comes from Engine::Clock.
  static void Step();
  // Requests quit: the loop ends after the current frame (Host::Quit() does the same).
  static void Quit();
  static bool IsQuitRequested();
  // Runs the quit moment if it has not run yet (Run does it; hosts that step frames call it).
  static void Shutdown();
  // SIGINT and SIGTERM request quit.
  static void InstallSignalHandlers();

  // Called every frame between Update and LateUpdate with the frame's delta time.
  using FrameHook = std::function<void(float deltaTime)>;
  static void AddFrameHook(FrameHook hook);
  // Forgets quit state, hooks and timing (tests, a new run in the same process).
  static void Reset();
};

}  // namespace Engine
