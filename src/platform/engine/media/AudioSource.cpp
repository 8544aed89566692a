/*
 * Models playback as arithmetic on the AudioListener clock: a source stores the audio time at
 * which position 0 was or would have been played and subtracts it on demand, so nothing is
 * advanced per frame. Settle() notices lazily that a clip has run out; isPlaying() and time() call
 * it first, so their answers hold between Update() calls too. The readers at the top turn template
 * JSON into settings, and RegisterAudioComponents() hands them to the ComponentRegistry.
 */
#include "platform/engine/media/AudioSource.h"

#include "platform/engine/media/AudioListener.h"
#include "platform/engine/scene/ComponentRegistry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Engine {

namespace {

// NaN is tested first because std::clamp would return it unchanged, every comparison with NaN
// being false.
float Clamp01(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

[[noreturn]] void BadField(std::string_view field, std::string_view problem) {
  throw std::runtime_error("AudioSource field \"" + std::string(field) + "\": " + std::string(problem));
}

const boost::json::value* Field(const boost::json::object& fields, std::string_view name) {
  auto it = fields.find(name);
  return it == fields.end() ? nullptr : &it->value();
}

void ReadBool(const boost::json::object& fields, std::string_view name, bool& out) {
  const auto* value = Field(fields, name);
  if (!value) return;
  if (!value->is_bool()) BadField(name, "expected a boolean");
  out = value->get_bool();
}

void ReadString(const boost::json::object& fields, std::string_view name, std::string& out) {
  const auto* value = Field(fields, name);
  if (!value) return;
  if (!value->is_string()) BadField(name, "expected a string");
  out = std::string(value->get_string());
}

void ReadSource(AudioSource& source, const boost::json::object& fields, const AssetResolver& resolve) {
  if (const auto* value = Field(fields, "volume")) {
    if (!value->is_number()) BadField("volume", "expected a number");
    source.SetVolume(static_cast<float>(value->to_number<double>()));
  }
  ReadBool(fields, "loop", source.loop);
  ReadBool(fields, "mute", source.mute);
  ReadBool(fields, "playOnAwake", source.playOnAwake);
  ReadString(fields, "outputAudioMixerGroup", source.outputAudioMixerGroup);

  std::string clipName;
  ReadString(fields, "clip", clipName);
  // A missing "clip" field and an empty name both end here, leaving the source without a clip.
  if (clipName.empty()) return;
  if (!resolve) BadField("clip", "no asset resolver to find \"" + clipName + "\"");
  auto asset = resolve(clipName);
  if (!asset) BadField("clip", "no asset named \"" + clipName + "\"");
  auto audio = std::dynamic_pointer_cast<AudioClip>(asset);
  if (!audio) BadField("clip", "asset \"" + clipName + "\" is not an audio clip");
  source.clip = std::move(audio);
}

}  // namespace

AudioSource::AudioSource(const AudioSource& other)
    : ComponentOf(other),
      clip(other.clip),
      loop(other.loop),
      mute(other.mute),
      playOnAwake(other.playOnAwake),
      outputAudioMixerGroup(other.outputAudioMixerGroup),
      volume_(other.volume_) {}

void AudioSource::SetVolume(float volume) { volume_ = Clamp01(volume); }

float AudioSource::EffectiveVolume() const { return mute ? 0.0f : volume_ * AudioListener::volume(); }

// With the audio clock at 10, startedAt_ becomes 10, so at clock 12 Elapsed() gives position 2.
void AudioSource::Play() {
  heldPosition_ = 0;
  startedAt_ = AudioListener::AudioTime();
  phase_ = clip && clip->length() > 0 ? Phase::Playing : Phase::Stopped;
}

void AudioSource::Pause() {
  // Asks isPlaying() rather than phase_ so that a clip that has already run out settles to Stopped
  // instead of being held at its end.
  if (!isPlaying()) return;
  heldPosition_ = Elapsed();
  phase_ = Phase::Paused;
}

void AudioSource::UnPause() {
  if (phase_ != Phase::Paused) return;
  // Moves the start back by the held position: held at 2 and resumed at clock 20, startedAt_ is
  // 18, so clock 21 gives position 3.
  startedAt_ = AudioListener::AudioTime() - heldPosition_;
  phase_ = Phase::Playing;
}

void AudioSource::Stop() {
  phase_ = Phase::Stopped;
  heldPosition_ = 0;
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> oneShotClip, float volumeScale) {
  if (!oneShotClip) throw std::invalid_argument("PlayOneShot needs a clip");
  if (oneShots_.size() == OneShotHistory) oneShots_.pop_front();
  oneShots_.push_back({std::move(oneShotClip), Clamp01(volumeScale), AudioListener::AudioTime()});
}

bool AudioSource::isPlaying() const {
  Settle();
  return phase_ == Phase::Playing;
}

bool AudioSource::isPaused() const { return phase_ == Phase::Paused; }

float AudioSource::time() const {
  Settle();
  if (phase_ == Phase::Stopped || !clip) return 0.0f;
  double position = phase_ == Phase::Paused ? heldPosition_ : Elapsed();
  double length = clip->length();
  // Elapsed time of a looping source keeps growing past the clip: 9.5 seconds into a 4 second clip
  // is position 1.5.
  if (loop && length > 0) position = std::fmod(position, length);
  // The clamp matters when a paused source is given a shorter clip, since Settle() leaves paused
  // sources alone.
  return static_cast<float>(std::clamp(position, 0.0, std::max(length, 0.0)));
}

void AudioSource::Awake() {
  if (playOnAwake && clip) Play();
}

void AudioSource::Update() { Settle(); }

double AudioSource::Elapsed() const { return AudioListener::AudioTime() - startedAt_; }

// Const, with phase_ mutable, so that the const queries can call it. Clearing `loop` after more
// than one clip length has elapsed stops the source at the next call.
void AudioSource::Settle() const {
  if (phase_ != Phase::Playing) return;
  // A clip removed or emptied while playing leaves nothing to play.
  if (!clip || clip->length() <= 0) {
    phase_ = Phase::Stopped;
    return;
  }
  if (!loop && Elapsed() >= clip->length()) phase_ = Phase::Stopped;
}

void RegisterAudioComponents() {
  ComponentRegistry::Register<AudioSource>(ReadSource);
  // A null reader makes the factory skip field reading, so template fields given for a listener
  // are ignored.
  ComponentRegistry::Register<AudioListener>(nullptr);
}

}  // namespace Engine
