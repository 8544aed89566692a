#pragma once

#include "platform/engine/content/AudioClip.h"
#include "platform/engine/scene/Behaviour.h"

#include <deque>
#include <memory>
#include <string>

namespace Engine {

// A source that plays an audio clip, kept as state only (no sound is produced): what it plays,
// how loud, whether it plays and where it stands. Playback runs on AudioListener::AudioTime():
// engine time that stands still while the listener is paused. A non-looping clip stops by itself
// once its length has elapsed; a looping one plays until stopped. Main thread only.
class AudioSource : public ComponentOf<AudioSource, Behaviour> {
 public:
  static constexpr const char* EngineTypeName = "AudioSource";

  // One PlayOneShot request.
  struct OneShot {
    std::shared_ptr<AudioClip> clip;
    float volumeScale;
    double startedAt;  // AudioListener::AudioTime() of the request
  };
  // How many PlayOneShot requests oneShots() keeps (the oldest are dropped first).
  static constexpr size_t OneShotHistory = 64;

  AudioSource() = default;
  // A copy (for Instantiate) takes the settings, not the playback: it starts stopped.
  AudioSource(const AudioSource& other);
  AudioSource& operator=(const AudioSource&) = delete;

  // The clip Play() plays; changing it does not stop a running playback.
  std::shared_ptr<AudioClip> clip;
  // Starts over at the end of the clip instead of stopping.
  bool loop = false;
  // Silences the source without stopping it.
  bool mute = false;
  // Play() as soon as the source is created (when it has a clip).
  bool playOnAwake = true;
  // Name of the mixer group the output is routed to ("" for none).
  std::string outputAudioMixerGroup;

  // Volume, 0 to 1 (1 at start); values outside are clamped, NaN counts as 0.
  float volume() const { return volume_; }
  void SetVolume(float volume);
  // What would be heard: 0 when muted, else volume() x AudioListener::volume().
  float EffectiveVolume() const;

  // Plays the clip from the start (again, if it was playing or paused). Without a clip, or with
  // a clip of no length, nothing plays.
  void Play();
  // Holds the position; only a playing source pauses.
  void Pause();
  // Continues a paused source from where it was held; does nothing otherwise.
  void UnPause();
  // Stops and goes back to the start. Idempotent.
  void Stop();
  // Plays `clip` once over whatever plays, at volume() x `volumeScale` (clamped to 0 to 1). It is
  // recorded in oneShots() and does not change isPlaying(). A null clip is std::invalid_argument.
  void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);
  // The latest PlayOneShot requests, oldest first.
  const std::deque<OneShot>& oneShots() const { return oneShots_; }

  // Whether the clip plays now: started, not paused, and (unless looping) its length has not yet
  // elapsed.
  bool isPlaying() const;
  // Whether the source is paused (holding a position).
  bool isPaused() const;
  // Playback position in seconds within the clip (0 when stopped).
  float time() const;

  // Starts playback when playOnAwake is set.
  void Awake() override;
  // Notices, once per frame, that a non-looping clip ended.
  void Update() override;

 private:
  enum class Phase { Stopped, Playing, Paused };

  double Elapsed() const;
  // Turns a playback whose non-looping clip ended into a stop.
  void Settle() const;

  float volume_ = 1.0f;
  mutable Phase phase_ = Phase::Stopped;
  double startedAt_ = 0;     // audio time at which position 0 was (or would have been) played
  double heldPosition_ = 0;  // position while paused
  std::deque<OneShot> oneShots_;
};

// Registers AudioSource and AudioListener with the ComponentRegistry. AudioSource fields: "clip"
// (asset name of an audio clip), "volume" (number), "loop", "mute", "playOnAwake" (booleans),
// "outputAudioMixerGroup" (string); missing fields keep their defaults, unknown ones are ignored.
void RegisterAudioComponents();

}  // namespace Engine
