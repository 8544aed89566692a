#include "platform/engine/media/AudioListener.h"

#include "platform/engine/loop/Time.h"

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {

struct State {
  float volume = 1.0f;
  bool paused = false;
  double pausedAt = 0;     // engine time when the pause began
  double pausedTotal = 0;  // engine time spent in finished pauses
};

State& Shared() {
  static State state;
  return state;
}

}  // namespace

float AudioListener::volume() { return Shared().volume; }

void AudioListener::SetVolume(float volume) {
  // NaN counts as silence rather than poisoning every effective volume.
  Shared().volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

bool AudioListener::pause() { return Shared().paused; }

void AudioListener::SetPause(bool pause) {
  auto& state = Shared();
  if (pause == state.paused) return;
  if (pause) {
    state.pausedAt = Time::time();
  } else {
    state.pausedTotal += std::max(0.0, Time::time() - state.pausedAt);
  }
  state.paused = pause;
}

double AudioListener::AudioTime() {
  const auto& state = Shared();
  double now = state.paused ? state.pausedAt : Time::time();
  return now - state.pausedTotal;
}

void AudioListener::Reset() { Shared() = State(); }

}  // namespace Engine
