/*
 * Follows the global configuration from a built-in asset to the component that holds it. The
 * fixture writes a "KV" template whose collector refers to a text asset, and waking the component
 * finds that text and parses it into GlobalProto. Failures are checked twice: as a logged error
 * when the component is added, and as an exception when the helper is called directly. The URL
 * built from the parsed values is tested on its own.
 */
#include "config/GlobalConfigComponent.h"

#include "config/ConfigHelper.h"
#include "config/ConfigTypes.h"
#include "config/GlobalProto.h"
#include "content/ContentTypes.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "platform/ContentFixtures.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/content/Resources.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OrvModel;

namespace {

class GlobalConfigComponentTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    // Instance is static and outlives a test, so it is cleared before and after; otherwise a later
    // test could see a pointer to a component of an earlier scene.
    GlobalConfigComponent::Instance = nullptr;
    RegisterContentEngineComponents();
    RegisterModule(ConfigTypes());
  }
  void TearDown() override {
    // The root is dropped while the temporary folder still exists, since dir is destroyed only
    // after TearDown.
    Engine::Resources::SetRoot("");
    FrameworkFixture::TearDown();
    GlobalConfigComponent::Instance = nullptr;
  }

  // Built-in resources holding "KV" whose collector maps "GlobalProto" to a text asset of `text`.
  void UseBuiltIn(const std::string& text, const std::string& key = "GlobalProto") {
    // The asset is always named "GlobalProto"; key changes only the name under which the collector
    // offers it. With key "Other" the asset exists but cannot be found through the collector.
    Engine::ContentWriter writer;
    writer.AddAsset("GlobalProto", Engine::AssetType::Text, text);
    writer.AddAsset("KV", Engine::AssetType::Template,
                    R"({"name": "KV", "components": [{"type": "ReferenceCollector", "fields": {"data": [{"key": ")" +
                        key + R"(", "asset": "GlobalProto"}]}}]})");
    writer.WriteResourcesFolder(dir / "Resources");
    Engine::Resources::SetRoot(dir / "Resources");
  }

  OrvTest::TempDir dir;
};

TEST_F(GlobalConfigComponentTest, WakingReadsTheBuiltInGlobalConfiguration) {
  UseBuiltIn(R"({"BundleServerUrl": "http://127.0.0.1:8080/", "Address": "127.0.0.1:10002", "BundleVersion": "1.2",
                 "Unknown": 1})");
  auto* global = Game::Scene()->AddComponent<GlobalConfigComponent>();
  EXPECT_EQ(GlobalConfigComponent::Instance, global);
  EXPECT_EQ(global->GlobalProto.BundleServerUrl, "http://127.0.0.1:8080/");
  EXPECT_EQ(global->GlobalProto.Address, "127.0.0.1:10002");
  EXPECT_EQ(global->GlobalProto.BundleVersion, "1.2");
  // The URL is the server, then "Android", then the version 1.2, then a slash.
  EXPECT_EQ(global->GlobalProto.GetUrl(), "http://127.0.0.1:8080/Android1.2/");
  EXPECT_TRUE(log.Texts(LogSeverity::Error).empty());
}

TEST_F(GlobalConfigComponentTest, MissingOrFaultyGlobalConfigurationIsReported) {
  struct Case {
    std::string text;
    std::string key;
    std::string expected;
  };
  // The first case breaks the lookup with a valid text, the second breaks the parsing with a
  // number where a string is expected.
  const std::vector<Case> cases{
      {"{}", "Other", "load global config file fail"},
      {"{\"Address\": 5}", "GlobalProto", "member \"Address\""},
  };
  for (const Case& c : cases) {
    UseBuiltIn(c.text, c.key);
    // The scene is shared by both passes, so the component of the previous one has to go before a
    // new one can wake. On the first pass there is nothing to remove.
    Game::Scene()->RemoveComponent<GlobalConfigComponent>();
    // Clearing here makes sure the error found below was logged by this pass.
    log.Clear();
    auto* global = Game::Scene()->AddComponent<GlobalConfigComponent>();
    EXPECT_EQ(GlobalConfigComponent::Instance, global) << "Instance is set before reading";
    EXPECT_TRUE(log.Contains(LogSeverity::Error, c.expected)) << c.text;
  }

  // With no folder at this path, even "KV" cannot be loaded. The message is the same as for a
  // missing key, and the inner exception keeps the cause.
  Engine::Resources::SetRoot(dir / "Nowhere");
  try {
    ConfigHelper::GetGlobal();
    FAIL() << "expected a failure without KV";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "load global config file fail");
    EXPECT_NE(e.InnerException(), nullptr);
  }
}

TEST(GlobalProtoTest, GetUrlAddsOnlyTheFinalSlash) {
  struct Case {
    std::string server;
    std::string version;
    std::string url;
  };
  const std::vector<Case> cases{
      {"http://cdn.example/", "3", "http://cdn.example/Android3/"},
      {"http://cdn.example", "v2", "http://cdn.exampleAndroidv2/"},
      {"", "", "Android/"},
      {"https://a/b/", "/x/", "https://a/b/Android/x//"},
  };
  for (const Case& c : cases) {
    GlobalProto proto;
    proto.BundleServerUrl = c.server;
    proto.BundleVersion = c.version;
    proto.Address = "ignored";
    EXPECT_EQ(proto.GetUrl(), c.url);
  }
  EXPECT_EQ(JsonHelper::FromJson<GlobalProto>(R"({"BundleVersion": "7"})").GetUrl(), "Android7/")
      << "absent members stay empty";
}

}  // namespace
