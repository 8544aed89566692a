#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"

#include <memory>
#include <string>
#include <vector>

namespace Engine {
class AudioClip;
class AudioListener;
class AudioSource;
class SceneObject;
}  // namespace Engine

namespace OrvModel {

// The game's one audio component, on the root scene: a scene object "SoundComponent" (kept across
// scene changes) with the audio listener, a main source for background music and a pool of
// sources for sound effects, and the global volume, stored under "GlobalVolume". A source is
// added to the pool only when every pooled one is busy. Main thread only.
class SoundComponent : public Component {
 public:
  // The stored setting that keeps the global volume between runs.
  static constexpr const char* VolumeKey = "GlobalVolume";
  // The volume when none is stored.
  static constexpr float DefaultVolume = 0.5f;

  // One pooled effect source with its in-use flag.
  struct PooledSource {
    Engine::AudioSource* source;
    bool inUse;
  };

  // The live instance: set when it wakes, none after its disposal.
  static SoundComponent* Instance;

  // Global volume, 0 to 1 (1 before it wakes and after disposal).
  float GlobalVolume() const { return globalVolume_; }
  Engine::AudioListener* Listener() const { return listener_; }
  Engine::AudioSource* MainSource() const { return mainSource_; }

  // Clamps to 0 to 1 (NaN counts as 0), stores it, and sets the main source's volume. Effects
  // already playing keep the volume they started with.
  void SetVolume(float volume);

  // Plays background music on the main source, looping at the global volume; the same clip name
  // as the one set keeps its volume and looping and only starts it again. A non-empty `mixer`
  // routes the main source to that mixer group. ArgumentException for a null clip.
  void PlayBackground(const std::shared_ptr<Engine::AudioClip>& clip, const std::string& mixer = "");
  // Pauses the background music; ReplayBackground resumes it where it was paused (nothing while
  // it plays).
  void PauseBackground();
  void ReplayBackground();

  // Plays a sound effect on a free pool source at GlobalVolume x volume, routed to `mixer` (no
  // group when empty). Returns the source. ArgumentException for a null clip.
  Engine::AudioSource* Play(const std::shared_ptr<Engine::AudioClip>& clip, float volume = 1.0f, bool isLoop = false,
                            const std::string& mixer = "");
  // Stops every pool source playing a clip of that name.
  void Stop(const std::string& name);
  // Whether a pool source is playing a clip of the same name (false for a null clip).
  bool IsPlaying(const std::shared_ptr<Engine::AudioClip>& clip) const;

  // The per-frame step: sources that stopped playing go back to the pool.
  void Update();

  // Reads the stored volume and builds the sound object (SoundComponentAwakeSystem).
  void Awake();
  // Destroys the sound object and forgets its sources; the volume goes back to 1. Idempotent.
  void Dispose() override;

  // The effect source pool.
  std::vector<PooledSource> Sources;

 private:
  float globalVolume_ = 1.0f;
  Engine::AudioListener* listener_ = nullptr;
  Engine::AudioSource* mainSource_ = nullptr;
  Engine::SceneObject* instance = nullptr;
  std::weak_ptr<Engine::SceneObject> handle_;

  // The sound object while it exists.
  Engine::SceneObject* SoundObject() const;
};

class SoundComponentAwakeSystem : public AwakeSystem<SoundComponent> {
 public:
  void Awake(SoundComponent* self) override { self->Awake(); }
};

class SoundComponentUpdateSystem : public UpdateSystem<SoundComponent> {
 public:
  void Update(SoundComponent* self) override { self->Update(); }
};

}  // namespace OrvModel
