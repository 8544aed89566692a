/*
 * Loads the built demo content through the same components a game uses. The fixture points the
 * host at the demo folder and registers the resource and config types; the first test then loads
 * the bundle, builds the config tables from it and reads records back. The second reads the
 * version file straight from disk and checks its entry for that bundle.
 */
#include "config/CatConfig.h"
#include "config/ConfigComponent.h"
#include "config/ConfigTypes.h"
#include "config/FurnitureConfig.h"
#include "config/LevelConfig.h"
#include "content/ContentTypes.h"
#include "content/ResourcesComponent.h"
#include "content/VersionConfig.h"
#include "core/JsonHelper.h"
#include "core/Scene.h"
#include "platform/engine/host/Host.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace OrvModel;

namespace {

// The demo content folder that the build makes with orv-pack from demo/content.
class DemoContentTest : public OrvTest::FrameworkFixture {
 protected:
  // The host is reset before the folder is set, since a reset afterwards could undo it. Types are
  // registered last, on the framework the base SetUp has prepared.
  void SetUp() override {
    FrameworkFixture::SetUp();
    Engine::Host::Reset();
    Engine::Host::SetContentFolder(ORV_DEMO_CONTENT_DIR);
    RegisterContentEngineComponents();
    RegisterModule(Assembly("Demo").Append(ContentResourceTypes()).Append(ConfigTypes()));
  }
  void TearDown() override {
    FrameworkFixture::TearDown();
    Engine::Host::Reset();
  }
};

TEST_F(DemoContentTest, TheDemoTablesLoadIntoTheConfigComponent) {
  auto* resources = Game::Scene()->AddComponent<ResourcesComponent>();
  resources->LoadBundle("config.bndl");
  auto* config = Game::Scene()->AddComponent<ConfigComponent>();
  // The tables were read while the component was being added, so the lookups below must work with
  // the bundle already unloaded.
  resources->UnloadBundle("config.bndl");
  // The streamed front() runs only when the expectation fails, that is when the list has an
  // element.
  EXPECT_TRUE(log.Texts(LogSeverity::Error).empty()) << log.Texts(LogSeverity::Error).front();

  auto cat = boost::static_pointer_cast<CatConfig>(config->Get(TypeInfo::Of<CatConfig>(), 1002));
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->name_english, "Kuro");
  EXPECT_EQ(cat->points, 25);
  EXPECT_EQ(config->GetAll(TypeInfo::Of<LevelConfig>()).size(), 2u);
  auto furniture = boost::static_pointer_cast<FurnitureConfig>(config->GetOne(TypeInfo::Of<FurnitureConfig>()));
  EXPECT_EQ(furniture->name, "ベッド");
}

TEST_F(DemoContentTest, VersionFileListsTheBundleWithItsSize) {
  std::ifstream file(std::string(ORV_DEMO_CONTENT_DIR) + "/Version.txt");
  std::stringstream text;
  text << file.rdbuf();
  const VersionConfig version = JsonHelper::FromJson<VersionConfig>(text.str());
  ASSERT_TRUE(version.FileInfoDict.contains("config.bndl"));
  EXPECT_GT(version.FileInfoDict.at("config.bndl").Size, 0);
  // An MD5 digest has 16 bytes, which makes 32 hexadecimal digits.
  EXPECT_EQ(version.FileInfoDict.at("config.bndl").MD5.size(), 32u);
  EXPECT_GE(version.TotalSize, version.FileInfoDict.at("config.bndl").Size) << "sizes added on reading";
}

}  // namespace
