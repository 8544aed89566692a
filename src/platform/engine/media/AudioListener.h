#pragma once

#include "platform/engine/scene/Component.h"

namespace Engine {

// The ear of the scene: a component (one per application is enough) plus the global listener
// state every audio source obeys. Nothing is played; the state is kept so that its effects can
// be observed. Main thread only.
class AudioListener : public ComponentOf<AudioListener> {
 public:
  static constexpr const char* EngineTypeName = "AudioListener";

  // Global volume multiplier, 0 to 1 (1 at start); values outside are clamped.
  static float volume();
  static void SetVolume(float volume);

  // Global pause: while set, the playback clock of every source stands still (sources keep their
  // playing state and resume where they were when it is cleared).
  static bool pause();
  static void SetPause(bool pause);

  // The clock audio playback runs on: engine time minus the time spent globally paused. It stands
  // still while paused.
  static double AudioTime();

  // Back to the defaults: volume 1, not paused, no paused time (tests, a new run).
  static void Reset();
};

}  // namespace Engine
