/*
 * Builds a real resources folder with ContentWriter and loads from it through the static Resources
 * class. The root folder is shared by the whole process, so the fixture sets it before each test
 * and clears it afterwards, and tests that need another folder call SetRoot themselves. Absent
 * assets and absent indexes give null, while a damaged index or payload throws a ContentError that
 * says where the damage is.
 */
#include "platform/engine/content/Resources.h"

#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/scene/SceneObjectTemplate.h"
#include "platform/engine/content/TextAsset.h"
#include "platform/ContentFixtures.h"

#include <gtest/gtest.h>

using namespace Engine;

namespace {

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ContentWriter writer;
    writer.AddAsset("GlobalProto", AssetType::Text, R"({"BundleServerUrl": "http://127.0.0.1/"})");
    // The template's field names the text asset above, which gives the resolver test a reference
    // between two built-in assets.
    writer.AddAsset("KV", AssetType::Template,
                    R"({"name": "KV", "components": [{"type": "ReferenceCollector", "fields": {"GlobalProto": "GlobalProto"}}]})");
    writer.AddAudioClip("Tap", AudioClipInfo{0.1f, 1, 8000}, "pcm");
    writer.WriteResourcesFolder(dir / "Resources");
    Resources::SetRoot(dir / "Resources");
  }
  // Runs before the fixture's members are destroyed, so the shared root no longer points into dir
  // when dir goes away.
  void TearDown() override { Resources::SetRoot(""); }

  OrvTest::TempDir dir;
};

TEST_F(ResourcesTest, LoadsBuiltInAssetsByNameOnceEach) {
  auto text = Resources::Load<TextAsset>("GlobalProto");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), R"({"BundleServerUrl": "http://127.0.0.1/"})");
  // The same pointer comes back from the untyped call, so the asset was loaded once and then
  // shared.
  EXPECT_EQ(Resources::Load("GlobalProto"), text);
  EXPECT_EQ(Resources::Load<AudioClip>("Tap")->data().size(), 3u);
  EXPECT_EQ(Resources::Load("Missing"), nullptr);
  EXPECT_EQ(Resources::Load<TextAsset>("KV"), nullptr);  // wrong type
  EXPECT_EQ(Resources::GetAllAssetNames(), (std::vector<std::string>{"GlobalProto", "KV", "Tap"}));
}

TEST_F(ResourcesTest, TemplatesResolveOtherBuiltInAssetsUntilTheRootChanges) {
  auto kv = Resources::Load<SceneObjectTemplate>("KV");
  ASSERT_NE(kv, nullptr);
  ASSERT_TRUE(kv->resolver);
  EXPECT_EQ(kv->resolver("GlobalProto"), Resources::Load("GlobalProto"));
  // From here the resolver has no folder to look in and has to answer null, although kv itself is
  // still held by this test.
  Resources::SetRoot("");
  EXPECT_EQ(Resources::Load("KV"), nullptr);
  EXPECT_EQ(kv->resolver("GlobalProto"), nullptr);
  EXPECT_TRUE(kv->IsLoaded());  // what was handed out stays usable
}

TEST_F(ResourcesTest, FolderWithoutIndexHoldsNothing) {
  Resources::SetRoot(dir / "Nowhere");
  EXPECT_EQ(Resources::Root(), dir / "Nowhere");
  EXPECT_EQ(Resources::Load("KV"), nullptr);
  EXPECT_TRUE(Resources::GetAllAssetNames().empty());
}

TEST_F(ResourcesTest, BadIndexesAreReportedNamingTheFileAndEntry) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"format": 1, "assets": [{"name": "a", "type": "text", "entry": "../secret.txt"}]})",
       "resources.json: $.assets[0].entry: the entry path has a \"..\" segment"},
      {R"({"format": 1, "assets": [{"name": "a", "type": "text", "entry": "/etc/hostname"}]})", "the entry path is absolute"},
      {R"({"format": 1, "assets": [{"name": "a", "type": "text", "entry": "gone.txt"}]})",
       "resources.json: asset \"a\" names the missing file \"gone.txt\""},
      {R"({"format": 1, "assets": [{"name": "a", "type": "text", "entry": "assets"}]})", "names the missing file \"assets\""},
      {"not json", "resources.json: invalid JSON"},
  };
  // The file sits right above the Bad folder, so "../secret.txt" leads to something that exists.
  // The refusal therefore has to come from the path check and not from a missing file.
  OrvTest::WriteFile(dir.Path() / "secret.txt", "secret");
  for (const auto& [index, expected] : cases) {
    OrvTest::WriteFile(dir.Path() / "Bad" / "resources.json", index);
    // Creates the assets directory, so the entry "assets" does exist but is a folder, which has to
    // count as a missing file.
    OrvTest::WriteFile(dir.Path() / "Bad" / "assets" / "x", "x");
    // Setting the root is outside the try block: a bad index must not throw here, only at the
    // first Load.
    Resources::SetRoot(dir / "Bad");
    try {
      Resources::Load("a");
      // ADD_FAILURE records the failure and lets the remaining cases run, where FAIL would leave
      // the test.
      ADD_FAILURE() << index << " was accepted";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
  }
}

TEST_F(ResourcesTest, MalformedPayloadThrowsNamingTheEntry) {
  // The index written in SetUp stays valid; only the payload is replaced. The error therefore has
  // to name the entry and the JSON path inside it.
  OrvTest::WriteFile(dir.Path() / "Resources" / "assets" / "KV", R"({"name": "KV", "children": 3})");
  Resources::SetRoot(dir / "Resources");  // a fresh folder: nothing cached
  try {
    Resources::Load("KV");
    FAIL() << "a broken template was accepted";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("asset \"KV\" (entry \"assets/KV\"): $.children: expected an array"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
