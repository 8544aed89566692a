/*
 * Runs music and effects through one scene object that Awake creates. Music has a source of its
 * own, while each effect borrows a pool entry: Play marks it in use and Update hands it back once
 * its source has gone quiet. The engine can destroy the object independently of this component, so
 * playback code asks SoundObject() before it touches a source pointer. Clips are matched by name,
 * not by pointer.
 */
#include "scene/sound/SoundComponent.h"

#include "core/Exception.h"
#include "platform/engine/content/AudioClip.h"
#include "platform/engine/host/Settings.h"
#include "platform/engine/media/AudioListener.h"
#include "platform/engine/media/AudioSource.h"
#include "platform/engine/scene/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace OrvModel {

namespace {

// NaN is handled first because std::clamp would return it unchanged: its comparisons with NaN are
// all false. Infinities clamp normally, to 0 or 1.
float Clamp01(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

void RequireClip(const std::shared_ptr<Engine::AudioClip>& clip, const char* operation) {
  if (clip == nullptr) throw ArgumentException(std::string("SoundComponent.") + operation + ": no clip");
}

}  // namespace

SoundComponent* SoundComponent::Instance = nullptr;

void SoundComponent::Awake() {
  // A stored value out of range (an edited settings file) is brought back into 0 to 1.
  globalVolume_ = Clamp01(Engine::Settings::GetFloat(VolumeKey, DefaultVolume));
  Sources.clear();
  instance = Engine::SceneObject::Create("SoundComponent");
  instance->DontDestroyOnLoad();
  // The weak handle is what later tells SoundObject() that the raw pointer in instance has gone
  // stale.
  handle_ = instance->WeakHandle();
  listener_ = instance->AddComponent<Engine::AudioListener>();
  mainSource_ = instance->AddComponent<Engine::AudioSource>();
  mainSource_->playOnAwake = false;
  Instance = this;
}

// The order of the tests matters: instance is dereferenced for IsAlive() only after the handle has
// shown that the object still exists.
Engine::SceneObject* SoundComponent::SoundObject() const {
  if (instance == nullptr || handle_.expired() || !instance->IsAlive()) return nullptr;
  return instance;
}

void SoundComponent::SetVolume(float volume) {
  globalVolume_ = Clamp01(volume);
  Engine::Settings::SetFloat(VolumeKey, globalVolume_);
  // The setting is stored even when the object is gone, so the next Awake still picks it up.
  if (SoundObject() != nullptr) mainSource_->SetVolume(globalVolume_);
}

void SoundComponent::PlayBackground(const std::shared_ptr<Engine::AudioClip>& clip, const std::string& mixer) {
  RequireClip(clip, "PlayBackground");
  if (SoundObject() == nullptr) throw InvalidOperationException("SoundComponent: the sound object is gone");
  // A different clip object with the same name does not replace the one set. The first call finds
  // no clip, so it always applies looping and volume.
  if (mainSource_->clip == nullptr || mainSource_->clip->Name() != clip->Name()) {
    mainSource_->clip = clip;
    mainSource_->loop = true;
    mainSource_->SetVolume(globalVolume_);
  }
  // An empty mixer leaves the music's earlier routing in place, unlike in Play, where it clears
  // the group.
  if (!mixer.empty()) mainSource_->outputAudioMixerGroup = mixer;
  mainSource_->Play();
}

void SoundComponent::PauseBackground() {
  if (SoundObject() != nullptr) mainSource_->Pause();
}

void SoundComponent::ReplayBackground() {
  if (SoundObject() == nullptr || mainSource_->isPlaying()) return;
  mainSource_->UnPause();
}

Engine::AudioSource* SoundComponent::Play(const std::shared_ptr<Engine::AudioClip>& clip, float volume, bool isLoop,
                                          const std::string& mixer) {
  RequireClip(clip, "Play");
  Engine::SceneObject* object = SoundObject();
  if (object == nullptr) throw InvalidOperationException("SoundComponent: the sound object is gone");
  auto free = std::find_if(Sources.begin(), Sources.end(), [](const PooledSource& s) { return !s.inUse; });
  if (free == Sources.end()) {
    auto* source = object->AddComponent<Engine::AudioSource>();
    source->playOnAwake = false;
    Sources.push_back({source, false});
    // push_back may reallocate the vector and invalidate iterators, so the new entry is looked up
    // again.
    free = Sources.end() - 1;
  }
  free->inUse = true;
  Engine::AudioSource* source = free->source;
  source->clip = clip;
  // With a global volume of 0.5 and a volume of 0.5 the source plays at 0.25.
  source->SetVolume(globalVolume_ * volume);
  source->loop = isLoop;
  // Set every time: a reused source must not keep an earlier effect's mixer group.
  source->outputAudioMixerGroup = mixer;
  source->Play();
  return source;
}

// Leaves inUse set; the next Update sees the silent source and frees it. The main source is not in
// the pool, so music of that name plays on.
void SoundComponent::Stop(const std::string& name) {
  if (SoundObject() == nullptr) return;
  for (const PooledSource& pooled : Sources) {
    Engine::AudioSource* source = pooled.source;
    if (source->isPlaying() && source->clip != nullptr && source->clip->Name() == name) source->Stop();
  }
}

bool SoundComponent::IsPlaying(const std::shared_ptr<Engine::AudioClip>& clip) const {
  if (clip == nullptr || SoundObject() == nullptr) return false;
  return std::any_of(Sources.begin(), Sources.end(), [&](const PooledSource& pooled) {
    const Engine::AudioSource* source = pooled.source;
    return source->isPlaying() && source->clip != nullptr && source->clip->Name() == clip->Name();
  });
}

void SoundComponent::Update() {
  if (SoundObject() == nullptr) {
    // The pooled pointers belong to the lost object and must not be used again.
    Sources.clear();
    return;
  }
  for (PooledSource& pooled : Sources) {
    if (pooled.inUse && !pooled.source->isPlaying()) pooled.inUse = false;
  }
}

void SoundComponent::Dispose() {
  if (IsDisposed()) return;
  Component::Dispose();
  globalVolume_ = 1.0f;
  listener_ = nullptr;
  mainSource_ = nullptr;
  Sources.clear();
  // SoundObject() needs instance and handle_, so both are reset only after this call.
  if (Engine::SceneObject* object = SoundObject()) Engine::SceneObject::Destroy(object);
  instance = nullptr;
  handle_.reset();
  // Another component may have woken since and taken over Instance; its registration stays.
  if (Instance == this) Instance = nullptr;
}

}  // namespace OrvModel
