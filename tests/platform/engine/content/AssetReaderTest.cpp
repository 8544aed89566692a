/*
 * Checks how AssetReader turns a payload into a typed asset, or refuses it with a ContentError.
 * The tests that decode payloads go through one helper, which supplies a fixed asset identity and
 * container name, then cast the returned base pointer to the concrete type they expect. Payloads
 * are JSON text for animators, audio clips and templates, and raw bytes for text, skeletons and UI
 * packages. The last test leaves the reader aside and checks the mapping between asset types and
 * their names.
 */
#include "platform/engine/content/AssetReader.h"

#include "platform/engine/content/AnimatorControllerAsset.h"
#include "platform/engine/content/AudioClip.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/SkeletonData.h"
#include "platform/engine/content/TextAsset.h"
#include "platform/engine/content/UiPackageAsset.h"

#include <gtest/gtest.h>

using namespace Engine;

namespace {

// The fixed name, entry path and container matter: the error test expects this exact identity at
// the start of each message. Without an entry reader, only payloads that pull no further data from
// the container can be read.
std::shared_ptr<Asset> Read(AssetType type, const std::string& payload, const EntryReader& entries = nullptr) {
  return AssetReader::Read({"Asset", type, "assets/Asset", ""}, payload, entries, "pack.bndl");
}

TEST(AssetReader, AnimatorControllerKeepsParametersClipsAndDefaultState) {
  auto controller = std::dynamic_pointer_cast<AnimatorControllerAsset>(Read(AssetType::AnimatorController, R"({
      "parameters": [{"name": "MotionSpeed", "type": "float", "default": 1.5}, {"name": "Level", "type": "int", "default": 3},
                     {"name": "Happy", "type": "bool", "default": true}, {"name": "Run", "type": "trigger"}],
      "clips": [{"name": "Idle", "length": 2}, {"name": "Run", "length": 0.75}, {"name": "Idle", "length": 1}],
      "defaultState": "Idle"})"));
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->parameters().size(), 4u);
  EXPECT_EQ(controller->parameters()[0].defaultValue, 1.5);
  EXPECT_EQ(controller->parameters()[1].type, AnimatorParameterType::Int);
  // Defaults are compared as numbers whatever the parameter's type, so the int 3 comes back as 3.0
  // and the bool true as 1.0.
  EXPECT_EQ(controller->parameters()[1].defaultValue, 3.0);
  EXPECT_EQ(controller->parameters()[2].defaultValue, 1.0);
  EXPECT_EQ(controller->parameters()[3].type, AnimatorParameterType::Trigger);
  ASSERT_EQ(controller->animationClips().size(), 3u);  // a repeated clip name is kept for the user to resolve
  EXPECT_FLOAT_EQ(controller->animationClips()[1].length, 0.75f);
  EXPECT_EQ(controller->defaultState(), "Idle");
}

TEST(AssetReader, AudioClipReadsItsDataThroughTheContainer) {
  std::string asked;
  auto clip = std::dynamic_pointer_cast<AudioClip>(
      Read(AssetType::AudioClip, R"({"length": 3, "channels": 2, "frequency": 48000, "data": "data/bgm"})",
           [&](std::string_view entry) {
             // The view is copied into a string because the characters behind it may be gone once
             // the callback returns.
             asked = entry;
             return std::string("PCM");
           }));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(asked, "data/bgm");
  EXPECT_TRUE(clip->hasData());
  // Building the string from pointer and size makes the comparison cover the length as well as the
  // bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(clip->data().data()), clip->data().size()), "PCM");
  // With no "data" key the clip must load without an entry reader. Its length of 0 is also the
  // lowest the reader accepts, as -1 is refused below.
  auto silent = std::dynamic_pointer_cast<AudioClip>(Read(AssetType::AudioClip, R"({"length": 0, "channels": 1, "frequency": 8000})"));
  ASSERT_NE(silent, nullptr);
  EXPECT_FALSE(silent->hasData());
}

TEST(AssetReader, InvalidPayloadsNameContainerAssetEntryAndPath) {
  struct Case {
    AssetType type;
    const char* payload;
    const char* expected;
  };
  // Each expected text is a fragment of the message, where "$" is the payload's root and
  // "$.clips[0]" its first clip. The frequency 1e12 is a whole number, yet it is refused with the
  // same words as a fraction.
  const Case cases[] = {
      {AssetType::AudioClip, R"({"length": 1, "channels": 1})", "$: missing \"frequency\""},
      {AssetType::AudioClip, R"({"length": -1, "channels": 1, "frequency": 8000})", "$.length: expected a length of 0 seconds or more"},
      {AssetType::AudioClip, R"({"length": 1, "channels": 0, "frequency": 8000})", "$.channels: expected an integer from 1 to 32"},
      {AssetType::AudioClip, R"({"length": 1, "channels": 1.5, "frequency": 8000})", "$.channels: expected an integer"},
      {AssetType::AudioClip, R"({"length": 1, "channels": 1, "frequency": 1e12})", "$.frequency: expected an integer"},
      {AssetType::AudioClip, R"({"length": 1, "channels": 1, "frequency": 8000, "data": "/abs"})", "$.data: the entry path is absolute"},
      {AssetType::AnimatorController, R"({"parameters": [{"name": "A", "type": "vector"}]})", "$.parameters[0].type: unknown parameter type"},
      {AssetType::AnimatorController, R"({"parameters": [{"name": "A", "type": "int", "default": 0.5}]})", "$.parameters[0].default: expected an integer"},
      {AssetType::AnimatorController, R"({"parameters": [{"name": "A", "type": "bool", "default": 1}]})", "$.parameters[0].default: expected true or false"},
      {AssetType::AnimatorController, R"({"parameters": [{"name": "A", "type": "trigger", "default": true}]})", "a trigger has no default"},
      {AssetType::AnimatorController, R"({"parameters": [{"name": "A", "type": "int"}, {"name": "A", "type": "bool"}]})", "$.parameters[1].name: duplicate parameter \"A\""},
      {AssetType::AnimatorController, R"({"clips": [{"name": "Idle"}]})", "$.clips[0]: a clip needs \"name\" and \"length\""},
      {AssetType::AnimatorController, R"({"clips": [{"name": "Idle", "length": 1}], "defaultState": "Run"})", "$.defaultState: no clip is named \"Run\""},
      {AssetType::Template, R"({"name": []})", "$.name: expected a string"},
  };
  for (const auto& c : cases) {
    try {
      Read(c.type, c.payload);
      // This records a failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.payload << " was accepted";
    } catch (const ContentError& e) {
      const std::string text = e.what();
      // Searching backwards from position 0 can match only at the start, so a result of 0 means
      // the message begins with this prefix.
      EXPECT_EQ(text.rfind("pack.bndl: asset \"Asset\" (entry \"assets/Asset\"): ", 0), 0u) << text;
      EXPECT_NE(text.find(c.expected), std::string::npos) << c.payload << " -> " << text;
    }
  }
}

TEST(AssetReader, OpaquePayloadsAreKeptByteForByte) {
  // The explicit length is needed because the first byte is zero: without it the string would end
  // up empty. The count is three escaped bytes plus the seven characters of " binary".
  const std::string bytes("\0\x01\xff binary", 10);
  auto same = [&](std::span<const uint8_t> got) { return std::string(got.begin(), got.end()) == bytes; };
  // The temporary pointer lives until the end of the full expression, so the asset still exists
  // while the lambda reads the span.
  EXPECT_TRUE(same(std::dynamic_pointer_cast<TextAsset>(Read(AssetType::Text, bytes))->bytes()));
  EXPECT_TRUE(same(std::dynamic_pointer_cast<SkeletonData>(Read(AssetType::SkeletonData, bytes))->bytes()));
  EXPECT_TRUE(same(std::dynamic_pointer_cast<UiPackageAsset>(Read(AssetType::UiPackage, bytes))->bytes()));
}

TEST(AssetReader, TypeNamesRoundTrip) {
  for (AssetType type : {AssetType::Text, AssetType::Template, AssetType::AudioClip, AssetType::AnimatorController,
                         AssetType::SkeletonData, AssetType::BundleManifest, AssetType::UiPackage}) {
    AssetType back{};
    ASSERT_TRUE(ParseAssetType(AssetTypeName(type), back)) << AssetTypeName(type);
    EXPECT_EQ(back, type);
  }
  AssetType unused{};
  // The enumerator's spelling is not a valid type name.
  EXPECT_FALSE(ParseAssetType("Text", unused));
  // One literal name is pinned because the round trip above would still pass if both directions
  // changed together.
  EXPECT_EQ(AssetTypeName(AssetType::AudioClip), "audio");
}

}  // namespace
