/*
 * Checks audio playback as a function of engine time: no sound is needed, and the tests never call
 * an update on a source. Time::BeginFrame moves the clock by the given seconds, after which
 * isPlaying and time tell where playback stands. Pausing one source and pausing the global
 * AudioListener both hold the position, but only the former changes the playing state. A second
 * fixture creates sources through the ComponentRegistry from JSON fields, resolving clips by name
 * from a small asset map.
 */
#include "platform/engine/media/AudioSource.h"

#include "platform/engine/content/AnimatorControllerAsset.h"
#include "platform/engine/media/AudioListener.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/loop/Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

using Engine::AudioClip;
using Engine::AudioListener;
using Engine::AudioSource;
using Engine::Time;

// The length in seconds is the one piece of clip information these tests depend on.
std::shared_ptr<AudioClip> Clip(const std::string& name, float length) {
  return std::make_shared<AudioClip>(name, Engine::AudioClipInfo{length});
}

class AudioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Time::Reset();
    AudioListener::Reset();
    Time::BeginFrame(3.0f);  // not at zero, so that a start time of 0 cannot pass by accident
    source.clip = Clip("bgm", 2.0f);
  }
  // Time and the listener's pause and volume are global, so they are reset for whichever test runs
  // next.
  void TearDown() override {
    Time::Reset();
    AudioListener::Reset();
  }
  AudioSource source;
};

TEST_F(AudioSourceTest, ANonLoopingClipStopsOnceItsLengthHasElapsed) {
  source.Play();
  EXPECT_TRUE(source.isPlaying());
  Time::BeginFrame(1.9f);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_NEAR(source.time(), 1.9f, 1e-5);
  // 1.9 + 0.2 = 2.1 s lies past the 2 s length, so playback has ended and the position reads 0
  // rather than 2.
  Time::BeginFrame(0.2f);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(source.time(), 0.0f);
  source.loop = true;  // turning looping on afterwards does not revive an ended playback
  EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, ALoopingClipKeepsPlayingAndWrapsItsPosition) {
  source.loop = true;
  source.Play();
  Time::BeginFrame(5.0f);
  EXPECT_TRUE(source.isPlaying());
  // Five seconds in a 2 s clip are two full rounds and 1 s into the third.
  EXPECT_NEAR(source.time(), 1.0f, 1e-5);
  source.Stop();
  EXPECT_FALSE(source.isPlaying());
  source.Stop();  // idempotent
  EXPECT_EQ(source.time(), 0.0f);
}

TEST_F(AudioSourceTest, PauseHoldsThePositionUntilUnPause) {
  source.Play();
  Time::BeginFrame(0.5f);
  source.Pause();
  Time::BeginFrame(10.0f);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_TRUE(source.isPaused());
  EXPECT_NEAR(source.time(), 0.5f, 1e-5);
  source.UnPause();
  // The 10 s spent paused do not count: 0.5 + 1.4 = 1.9 s, still inside the clip. The next 0.2 s
  // end it.
  Time::BeginFrame(1.4f);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_NEAR(source.time(), 1.9f, 1e-5);
  Time::BeginFrame(0.2f);
  EXPECT_FALSE(source.isPlaying());

  source.UnPause();  // nothing to resume
  EXPECT_FALSE(source.isPlaying());
  source.Pause();  // a stopped source does not pause
  EXPECT_FALSE(source.isPaused());
}

TEST_F(AudioSourceTest, TheListenersPauseStopsEveryPlaybackClock) {
  source.Play();
  Time::BeginFrame(0.5f);
  AudioListener::SetPause(true);
  Time::BeginFrame(10.0f);
  EXPECT_TRUE(source.isPlaying()) << "a globally paused source keeps its playing state";
  // As with a source's own pause, the 10 s are left out, so the clip ends only after 0.5 + 1.4 +
  // 0.2 s of unpaused time.
  EXPECT_NEAR(source.time(), 0.5f, 1e-5);
  AudioListener::SetPause(false);
  Time::BeginFrame(1.4f);
  EXPECT_TRUE(source.isPlaying());
  Time::BeginFrame(0.2f);
  EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, PlayRestartsAndNeedsAClipWithALength) {
  source.Play();
  Time::BeginFrame(1.5f);
  source.Play();
  EXPECT_EQ(source.time(), 0.0f);
  Time::BeginFrame(1.5f);
  // Only 1.5 s have passed since the second Play. Had it carried on from the first, the position
  // would be 3 s and the 2 s clip over.
  EXPECT_TRUE(source.isPlaying());

  // Play with no clip, or with one of zero length, does nothing and raises no error.
  AudioSource empty;
  empty.Play();
  EXPECT_FALSE(empty.isPlaying());
  empty.clip = Clip("silence", 0.0f);
  empty.Play();
  EXPECT_FALSE(empty.isPlaying());

  source.clip = nullptr;  // a clip taken away leaves nothing to play
  EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, VolumesAreClampedAndCombined) {
  // Pairs of the given and the kept volume. NaN needs its own case because its comparisons are all
  // false, so a plain range check can let it through.
  const std::vector<std::pair<float, float>> cases = {
      {-1.0f, 0.0f}, {2.0f, 1.0f}, {0.25f, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (auto [given, kept] : cases) {
    source.SetVolume(given);
    EXPECT_EQ(source.volume(), kept) << given;
    AudioListener::SetVolume(given);
    EXPECT_EQ(AudioListener::volume(), kept) << given;
  }
  source.SetVolume(0.5f);
  AudioListener::SetVolume(0.5f);
  // Source and listener volume multiply: 0.5 * 0.5 = 0.25. Mute overrides the product.
  EXPECT_FLOAT_EQ(source.EffectiveVolume(), 0.25f);
  source.mute = true;
  EXPECT_EQ(source.EffectiveVolume(), 0.0f);
}

TEST_F(AudioSourceTest, OneShotsAreRecordedAndLeaveTheMainPlaybackAlone) {
  auto click = Clip("click", 0.1f);
  source.PlayOneShot(click, 0.5f);
  // The scale is clamped like a volume, so 7 is recorded as 1.
  source.PlayOneShot(click, 7.0f);
  ASSERT_EQ(source.oneShots().size(), 2u);
  EXPECT_EQ(source.oneShots()[0].clip, click);
  EXPECT_EQ(source.oneShots()[0].volumeScale, 0.5f);
  EXPECT_EQ(source.oneShots()[1].volumeScale, 1.0f);
  EXPECT_FALSE(source.isPlaying());
  // Unlike Play without a clip, a one-shot without one is an error.
  EXPECT_THROW(source.PlayOneShot(nullptr), std::invalid_argument);

  // Adds five more than the history holds, so the oldest entries must drop out and the newest
  // remain. The last scale is 0.01 * (OneShotHistory + 4); since scales are clamped to 1, the
  // check below works only while OneShotHistory is at most 96.
  for (size_t i = 0; i < AudioSource::OneShotHistory + 5; ++i) source.PlayOneShot(click, 0.01f * i);
  EXPECT_EQ(source.oneShots().size(), AudioSource::OneShotHistory);
  EXPECT_FLOAT_EQ(source.oneShots().back().volumeScale, 0.01f * (AudioSource::OneShotHistory + 4));
}

TEST_F(AudioSourceTest, AwakePlaysOnlyWithPlayOnAwakeAndACopyStartsStopped) {
  source.playOnAwake = false;
  source.Awake();
  EXPECT_FALSE(source.isPlaying());
  source.playOnAwake = true;
  source.Awake();
  EXPECT_TRUE(source.isPlaying());

  source.loop = true;
  source.SetVolume(0.3f);
  source.outputAudioMixerGroup = "Music";
  // The source is playing at this point, so the copy shows that settings are taken over but
  // playback is not. Cloning does not start it either, even though playOnAwake is set.
  auto copy = source.Clone();
  auto& typed = dynamic_cast<AudioSource&>(*copy);
  EXPECT_EQ(copy->TypeName(), "AudioSource");
  EXPECT_FALSE(typed.isPlaying());
  EXPECT_EQ(typed.clip, source.clip);
  EXPECT_TRUE(typed.loop);
  EXPECT_EQ(typed.volume(), 0.3f);
  EXPECT_EQ(typed.outputAudioMixerGroup, "Music");
}

// Supplies the registry with a resolver over named assets. "ctrl" is an animator controller, there
// to be rejected where an audio clip is required.
class AudioRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::RegisterAudioComponents();
    assets["bgm"] = Clip("bgm", 2.0f);
    assets["ctrl"] = std::make_shared<Engine::AnimatorControllerAsset>("ctrl", std::vector<Engine::AnimatorParameter>{},
                                                                        std::vector<Engine::AnimatorClip>{}, "");
    // The lambda reads the fixture's map, so it must not outlive the fixture. The map is keyed by
    // std::string and has no lookup by string_view, hence the conversion.
    resolve = [this](std::string_view name) -> std::shared_ptr<Engine::Asset> {
      auto it = assets.find(std::string(name));
      return it == assets.end() ? nullptr : it->second;
    };
  }
  std::unique_ptr<Engine::Component> Create(const char* type, const char* fields) {
    return Engine::ComponentRegistry::Create(type, boost::json::parse(fields).as_object(), resolve);
  }
  std::map<std::string, std::shared_ptr<Engine::Asset>> assets;
  Engine::AssetResolver resolve;
};

TEST_F(AudioRegistryTest, TemplatesFillTheSourcesFields) {
  // "unknownField" is part of the check: fields the component does not know are ignored, not
  // refused.
  auto component = Create("AudioSource", R"({"clip": "bgm", "volume": 0.4, "loop": true, "mute": true,
      "playOnAwake": false, "outputAudioMixerGroup": "Effects", "unknownField": 1})");
  auto& source = dynamic_cast<AudioSource&>(*component);
  EXPECT_EQ(source.clip, assets["bgm"]);
  EXPECT_FLOAT_EQ(source.volume(), 0.4f);
  EXPECT_TRUE(source.loop);
  EXPECT_TRUE(source.mute);
  EXPECT_FALSE(source.playOnAwake);
  EXPECT_EQ(source.outputAudioMixerGroup, "Effects");

  // With no fields given the component keeps its own defaults, among them playOnAwake being true.
  auto defaults = Create("AudioSource", "{}");
  EXPECT_EQ(dynamic_cast<AudioSource&>(*defaults).clip, nullptr);
  EXPECT_TRUE(dynamic_cast<AudioSource&>(*defaults).playOnAwake);
  EXPECT_NE(dynamic_cast<AudioListener*>(Create("AudioListener", "{}").get()), nullptr);
}

TEST_F(AudioRegistryTest, BadFieldsAreErrorsNamingTheField) {
  // Wrong JSON types are not converted: the number 1 is no boolean for "loop", and false is no
  // string for the mixer group.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"clip": "missing"})", "missing"},
      {R"({"clip": "ctrl"})", "not an audio clip"},
      {R"({"clip": 3})", "\"clip\""},
      {R"({"volume": "loud"})", "\"volume\""},
      {R"({"loop": 1})", "\"loop\""},
      {R"({"outputAudioMixerGroup": false})", "\"outputAudioMixerGroup\""},
  };
  for (const auto& [fields, fragment] : cases) {
    try {
      Create("AudioSource", fields);
      ADD_FAILURE() << "accepted " << fields;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
    }
  }
}

}  // namespace
