/*
 * Exercises the scene's sound component, which plays music on one main source and effects on a
 * pool of sources that grows when none is free. The volume is read from the settings when the
 * component wakes and stored again by SetVolume, so the settings must be open before a test adds
 * the component. Frames move engine time on, which ends clips and lets the component's update free
 * their pool entries.
 */
#include "scene/sound/SoundComponent.h"

#include "core/Exception.h"
#include "core/Scene.h"
#include "platform/engine/content/AudioClip.h"
#include "platform/engine/host/Settings.h"
#include "scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

using namespace OrvModel;

namespace {

class SoundComponentTest : public OrvTest::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    // The random folder name keeps a volume stored by one test or run from being read by another.
    folder = std::filesystem::temp_directory_path() / ("orv-sound-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    Engine::Settings::Open(folder.string());
  }
  // Undoes SetUp in reverse: the scene goes first while the settings are still open, and the
  // folder is deleted only after they are closed.
  void TearDown() override {
    SceneFixture::TearDown();
    Engine::Settings::Close();
    std::filesystem::remove_all(folder);
  }

  // Each call makes a new clip object, which lets tests tell a match by name from a match by
  // identity. The length decides when a clip ends.
  static std::shared_ptr<Engine::AudioClip> Clip(const std::string& name, float length = 1.0f) {
    return std::make_shared<Engine::AudioClip>(name, Engine::AudioClipInfo{length, 1, 22050});
  }
  SoundComponent* AddSound() { return Game::Scene()->AddComponent<SoundComponent>(); }
  // A frame of `seconds`: engine time moves on, then the framework's passes.
  void Wait(float seconds) { Frame(seconds); }

  std::filesystem::path folder;
};

TEST_F(SoundComponentTest, WakesWithTheStoredVolumeOrAHalfAndBuildsTheSoundObject) {
  auto* sound = AddSound();
  EXPECT_EQ(SoundComponent::Instance, sound);
  // Nothing has been stored in the new folder yet, so this is the default.
  EXPECT_EQ(sound->GlobalVolume(), 0.5f);
  Engine::SceneObject* object = Engine::SceneObject::Find("/SoundComponent");
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->IsKept());
  EXPECT_EQ(sound->Listener(), object->GetComponent<Engine::AudioListener>());
  EXPECT_EQ(sound->MainSource(), object->GetComponent<Engine::AudioSource>());
}

TEST_F(SoundComponentTest, SetVolumeClampsStoresAndReachesTheMainSource) {
  auto* sound = AddSound();
  struct Case {
    float given, kept;
  };
  // Values are brought into 0 to 1, so 2 becomes 1 and -1 becomes 0. NaN compares false with both
  // limits and needs handling of its own to end at 0. The case of 0.75 must stay last, because the
  // restart below expects to read it back.
  for (const Case& c : {Case{2.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{0.3f, 0.3f},
                        Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}, Case{0.75f, 0.75f}}) {
    sound->SetVolume(c.given);
    EXPECT_EQ(sound->GlobalVolume(), c.kept) << c.given;
    // The fallback of -1 lies outside the valid range, so a missing entry cannot pass for a stored
    // one.
    EXPECT_EQ(Engine::Settings::GetFloat("GlobalVolume", -1), c.kept) << c.given;
    EXPECT_EQ(sound->MainSource()->volume(), c.kept) << c.given;
  }
  // The stored volume survives a restart.
  Game::Scene()->RemoveComponent<SoundComponent>();
  EXPECT_EQ(SoundComponent::Instance, nullptr);
  Engine::Settings::Close();
  Engine::Settings::Open(folder.string());
  // A new component wakes and reads the settings. Disposing the old one reset its own volume but
  // did not store that, or this would give 1.
  EXPECT_EQ(AddSound()->GlobalVolume(), 0.75f);
}

TEST_F(SoundComponentTest, AStoredVolumeOutOfRangeIsBroughtBackIntoRange) {
  // Stored before the component is added, because the value is read on waking.
  Engine::Settings::SetFloat("GlobalVolume", 7.5f);
  EXPECT_EQ(AddSound()->GlobalVolume(), 1.0f);
}

TEST_F(SoundComponentTest, BackgroundMusicLoopsAtTheGlobalVolumeAndKeepsASameNamedClip) {
  auto* sound = AddSound();
  Engine::AudioSource* main = sound->MainSource();
  auto theme = Clip("Theme", 4);
  sound->PlayBackground(theme, "Music");
  EXPECT_EQ(main->clip, theme);
  EXPECT_TRUE(main->loop);
  EXPECT_EQ(main->volume(), 0.5f);
  EXPECT_EQ(main->outputAudioMixerGroup, "Music");
  EXPECT_TRUE(main->isPlaying());

  // The same name: the source keeps its clip, volume and looping and plays again from the start.
  main->SetVolume(0.2f);
  main->loop = false;
  Wait(1.0f);
  // The length differs from the first clip's, but only the name is compared, so this object is not
  // taken over.
  auto sameName = Clip("Theme", 9);
  sound->PlayBackground(sameName);
  EXPECT_EQ(main->clip, theme);
  EXPECT_EQ(main->volume(), 0.2f);
  EXPECT_FALSE(main->loop);
  EXPECT_EQ(main->outputAudioMixerGroup, "Music") << "no mixer given: the routing stays";
  EXPECT_EQ(main->time(), 0.0f);
  EXPECT_TRUE(main->isPlaying());

  // Another name replaces it.
  auto battle = Clip("Battle", 3);
  // A clip of another name sets up the source anew: looping is on again and the volume returns to
  // the global 0.5.
  sound->PlayBackground(battle);
  EXPECT_EQ(main->clip, battle);
  EXPECT_TRUE(main->loop);
  EXPECT_EQ(main->volume(), 0.5f);
  EXPECT_THROW(sound->PlayBackground(nullptr), ArgumentException);
}

TEST_F(SoundComponentTest, PauseAndReplayResumeWhereTheMusicStopped) {
  auto* sound = AddSound();
  Engine::AudioSource* main = sound->MainSource();
  sound->PlayBackground(Clip("Theme", 10));
  Wait(1.0f);
  // Must not restart the clip, so the position stays at 1 second.
  sound->ReplayBackground();  // while playing: nothing
  EXPECT_NEAR(main->time(), 1.0f, 1e-5f);
  sound->PauseBackground();
  EXPECT_FALSE(main->isPlaying());
  // Time spent paused must not advance the position; playback goes on from 1 second and not from
  // 3.
  Wait(2.0f);
  sound->ReplayBackground();
  EXPECT_TRUE(main->isPlaying());
  EXPECT_NEAR(main->time(), 1.0f, 1e-5f);
}

TEST_F(SoundComponentTest, EffectsReuseFreedSourcesOfThePool) {
  auto* sound = AddSound();
  sound->SetVolume(0.8f);
  auto click = Clip("Click", 0.5f);
  // An effect's own volume is multiplied by the global one: 0.5 * 0.8 = 0.4.
  Engine::AudioSource* first = sound->Play(click, 0.5f);
  Engine::AudioSource* second = sound->Play(Clip("Step", 0.5f), 1.0f, false, "Effects");
  // The first two effects are still playing, so no entry is free and the pool grows to three.
  Engine::AudioSource* third = sound->Play(Clip("Coin", 0.5f));
  EXPECT_EQ(sound->Sources.size(), 3u);
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_FLOAT_EQ(first->volume(), 0.4f);
  EXPECT_EQ(second->outputAudioMixerGroup, "Effects");

  // A second is longer than the clips' 0.5.
  Wait(1.0f);  // all three ended; the update frees them
  for (const auto& pooled : sound->Sources) EXPECT_FALSE(pooled.inUse);
  Engine::AudioSource* fourth = sound->Play(Clip("Bell", 0.5f), 1.0f, true);
  EXPECT_EQ(fourth, first) << "the first free source is reused";
  EXPECT_EQ(sound->Sources.size(), 3u);
  EXPECT_TRUE(fourth->loop);
  EXPECT_EQ(fourth->outputAudioMixerGroup, "");

  // The first entry is taken by the looping Bell, so this effect gets the second one, which was
  // last routed to Effects.
  sound->Play(click);
  EXPECT_EQ(sound->Sources[1].source->outputAudioMixerGroup, "") << "a reused source drops the old mixer group";
  EXPECT_THROW(sound->Play(nullptr), ArgumentException);
}

TEST_F(SoundComponentTest, StopAndIsPlayingCompareClipNamesOfPoolSources) {
  auto* sound = AddSound();
  sound->Play(Clip("Click", 5));
  // Two entries now play clips of one name, and a single Stop must end both.
  sound->Play(Clip("Click", 5));
  Engine::AudioSource* step = sound->Play(Clip("Step", 5));
  sound->PlayBackground(Clip("Theme", 5));
  EXPECT_TRUE(sound->IsPlaying(Clip("Click")));  // another clip object of the same name
  EXPECT_FALSE(sound->IsPlaying(Clip("Theme"))) << "the main source does not count";
  EXPECT_FALSE(sound->IsPlaying(nullptr));
  sound->Stop("Click");
  EXPECT_FALSE(sound->IsPlaying(Clip("Click")));
  EXPECT_TRUE(step->isPlaying());
  // Stop searches only the pool, so the music goes on although its clip has this name.
  sound->Stop("Theme");
  EXPECT_TRUE(sound->MainSource()->isPlaying());
}

TEST_F(SoundComponentTest, DisposalDestroysTheSoundObjectAndResetsTheVolume) {
  auto* sound = AddSound();
  sound->Play(Clip("Click"));
  Game::Scene()->RemoveComponent<SoundComponent>();
  EXPECT_EQ(SoundComponent::Instance, nullptr);
  // The reset value is 1 and not the 0.5 used when waking without a stored volume.
  EXPECT_EQ(sound->GlobalVolume(), 1.0f);
  EXPECT_EQ(sound->Listener(), nullptr);
  EXPECT_EQ(sound->MainSource(), nullptr);
  EXPECT_TRUE(sound->Sources.empty());
  EXPECT_EQ(Engine::SceneObject::Find("/SoundComponent"), nullptr);
  sound->Dispose();  // twice: nothing
}

TEST_F(SoundComponentTest, ADestroyedSoundObjectIsReportedNotTouched) {
  auto* sound = AddSound();
  sound->Play(Clip("Click"));
  // The object is destroyed from outside, so the component still holds pointers to its sources
  // until it notices.
  Engine::SceneObject::Destroy(Engine::SceneObject::Find("/SoundComponent"));
  // The update sees that the object is gone and empties the pool.
  Wait(0.1f);
  EXPECT_TRUE(sound->Sources.empty());
  // Playing needs a source and so throws, while asking and setting the volume below still work
  // without one.
  EXPECT_THROW(sound->Play(Clip("Click")), InvalidOperationException);
  EXPECT_FALSE(sound->IsPlaying(Clip("Click")));
  sound->SetVolume(0.3f);
  EXPECT_EQ(sound->GlobalVolume(), 0.3f);
}

}  // namespace
