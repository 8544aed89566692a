/*
 * Tests the component that holds the configuration tables and finds them by record type. A test
 * registers the types, writes and loads a bundle, then adds the component, which reads the tables
 * as it wakes. A failure while waking is only logged, so tests that need the exception itself call
 * Load again and take its message and cause apart with FailureOf. Tables are read in registration
 * order and a failure stops the pass, so the number of tables left shows how far it got.
 */
#include "config/ConfigComponent.h"

#include "config/AchievementConfig.h"
#include "config/CatConfig.h"
#include "config/ConfigAttribute.h"
#include "config/ConfigHelper.h"
#include "config/ConfigTypes.h"
#include "config/FurnitureConfig.h"
#include "config/GoodsConfig.h"
#include "config/ItemConfig.h"
#include "config/LevelConfig.h"
#include "config/SynthesisConfig.h"
#include "content/ContentTypes.h"
#include "content/ResourcesComponent.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "platform/ContentFixtures.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/host/Host.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace OrvTest {

// A record type that no registered table holds.
struct UnlistedConfig : OrvModel::IConfig {};

// A type marked as a table that is not one.
class NotACategory : public OrvModel::Object {};

}  // namespace OrvTest

using namespace OrvModel;

namespace {

// Must name the same types in the same order as RecordTypes below: this list fills the bundle,
// that one drives the lookups and the index checks.
const std::vector<std::string> RecordNames{"AchievementConfig", "CatConfig",   "FurnitureConfig", "GoodsConfig",
                                           "ItemConfig",        "LevelConfig", "SynthesisConfig"};

// The record types in table registration order.
const std::vector<const TypeInfo*>& RecordTypes() {
  // Built on the first call and then shared. The pointers can serve as identities because a type
  // has one TypeInfo object.
  static const std::vector<const TypeInfo*> types{
      &TypeInfo::Of<AchievementConfig>(), &TypeInfo::Of<CatConfig>(),   &TypeInfo::Of<FurnitureConfig>(),
      &TypeInfo::Of<GoodsConfig>(),       &TypeInfo::Of<ItemConfig>(),  &TypeInfo::Of<LevelConfig>(),
      &TypeInfo::Of<SynthesisConfig>()};
  return types;
}

// Message and inner cause's message of the failure `call` raises.
struct Failure {
  std::string message;
  std::string inner;
};
// Runs the call and turns its failure into plain strings that can be compared. Only the
// framework's Exception is caught; another exception type passes through and fails the test. A
// call that succeeds gives "<no failure>", which cannot be mistaken for a real message.
template <class F>
Failure FailureOf(F&& call) {
  try {
    call();
  } catch (const Exception& e) {
    Failure failure{e.Message(), ""};
    // A failure without a cause keeps `inner` empty. The check is also required because a null
    // exception pointer must not be rethrown.
    if (e.InnerException()) {
      try {
        std::rethrow_exception(e.InnerException());
      } catch (const std::exception& inner) {
        failure.inner = inner.what();
      }
    }
    return failure;
  }
  return {"<no failure>", ""};
}

class ConfigComponentTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    Engine::Host::Reset();
    Engine::Host::SetContentFolder(content.Path().string());
    RegisterContentEngineComponents();
  }
  void TearDown() override {
    FrameworkFixture::TearDown();
    Engine::Host::Reset();
  }

  // Registers the runtime's content and configuration types, then `extra`, and adds the bundle manager.
  void Register(const Assembly& extra = Assembly()) {
    // `extra` is appended last, so its types are handled after the seven real tables; the test
    // with a wrongly marked type counts on that.
    RegisterModule(Assembly("Test").Append(ContentResourceTypes()).Append(ConfigTypes()).Append(extra));
    resources = Game::Scene()->AddComponent<ResourcesComponent>();
  }

  // Writes and loads "config.bndl": every table empty unless given, none named in `omit`.
  void UseTables(const std::map<std::string, std::string>& tables, const std::string& omit = "") {
    Engine::ContentWriter writer;
    std::string data;
    for (const std::string& name : RecordNames) {
      // Leaves out both the asset and its key, so the table is missing altogether. This differs
      // from a table that is merely not given, which is present with empty text and reads as zero
      // records.
      if (name == omit) continue;
      const auto given = tables.find(name);
      writer.AddAsset(name, Engine::AssetType::Text, given == tables.end() ? "" : given->second);
      data += (data.empty() ? "" : ", ") + std::string(R"({"key": ")") + name + R"(", "asset": ")" + name + "\"}";
    }
    writer.AddAsset("Config", Engine::AssetType::Template,
                    R"({"name": "Config", "components": [{"type": "ReferenceCollector", "fields": {"data": [)" + data +
                        "]}}]}");
    writer.WriteBundle(content / "config.bndl");
    // Needs the bundle manager that Register adds, so Register has to be called before this
    // method.
    resources->LoadBundle("config.bndl");
  }

  OrvTest::TempDir content;
  ResourcesComponent* resources = nullptr;
};

TEST_F(ConfigComponentTest, WakingReadsEveryTableForLookupByRecordType) {
  Register();
  UseTables({{"CatConfig", "{\"Id\": 20, \"name\": \"Tom\", \"star\": 2}\r\n\r\n{\"Id\": 10, \"name\": \"Kitty\"}\r\n"},
             {"GoodsConfig", R"({"Id": 1, "buyNum": 5})"}});
  auto* config = Game::Scene()->AddComponent<ConfigComponent>();
  // With the bundle gone, the lookups below can only be answered from records the component
  // already holds.
  resources->UnloadBundle("config.bndl");
  // Adding the component does not throw when a table fails, so an empty error log is the evidence
  // that the whole read succeeded.
  EXPECT_TRUE(log.Texts(LogSeverity::Error).empty());

  ASSERT_EQ(config->allConfig.size(), RecordTypes().size());
  for (const TypeInfo* type : RecordTypes()) {
    ASSERT_NE(config->GetCategory(*type), nullptr) << type->Name();
    EXPECT_EQ(&config->GetCategory(*type)->ConfigType(), type);
  }

  const TypeInfo& cat = TypeInfo::Of<CatConfig>();
  // Tom has id 20 but stands on the first line, so GetOne follows line order, not id order.
  EXPECT_EQ(boost::static_pointer_cast<CatConfig>(config->GetOne(cat))->name, "Tom");
  EXPECT_EQ(boost::static_pointer_cast<CatConfig>(config->Get(cat, 10))->name, "Kitty");
  // An id that is not in a known table is no error: Get and TryGet both give null. Get differs
  // from TryGet only for a record type without a table, as the next test shows.
  EXPECT_EQ(config->Get(cat, 11), nullptr);
  EXPECT_EQ(config->TryGet(cat, 11), nullptr);
  EXPECT_EQ(config->TryGet(cat, 20), config->GetOne(cat));
  std::vector<int64_t> ids;
  for (const auto& record : config->GetAll(cat)) ids.push_back(record->Id);
  EXPECT_EQ(ids, (std::vector<int64_t>{20, 10})) << "line order";
  EXPECT_EQ(boost::static_pointer_cast<GoodsConfig>(config->Get(TypeInfo::Of<GoodsConfig>(), 1))->buyNum, 5);
  EXPECT_TRUE(config->GetAll(TypeInfo::Of<LevelConfig>()).empty());
  EXPECT_THROW(config->GetOne(TypeInfo::Of<LevelConfig>()), InvalidOperationException) << "empty table";
}

TEST_F(ConfigComponentTest, UnknownRecordTypeFailsOrGivesNone) {
  Register();
  UseTables({});
  auto* config = Game::Scene()->AddComponent<ConfigComponent>();
  const TypeInfo& unlisted = TypeInfo::Of<OrvTest::UnlistedConfig>();
  // The key is the type's full name, with the namespace joined by a dot.
  const std::string expected = "ConfigComponent not found key: OrvTest.UnlistedConfig";
  EXPECT_EQ(FailureOf([&] { config->GetOne(unlisted); }).message, expected);
  EXPECT_EQ(FailureOf([&] { config->Get(unlisted, 1); }).message, expected);
  EXPECT_EQ(FailureOf([&] { config->GetAll(unlisted); }).message, expected);
  EXPECT_THROW(config->GetAll(unlisted), KeyNotFoundException);
  EXPECT_EQ(config->TryGet(unlisted, 1), nullptr);
  EXPECT_EQ(config->GetCategory(unlisted), nullptr);
  // The argument is a plain TypeInfo, so a type that is no record at all can be passed; it fails
  // in the same way as a record type without a table.
  EXPECT_EQ(FailureOf([&] { config->GetOne(TypeInfo::Of<ConfigComponent>()); }).message,
            "ConfigComponent not found key: OrvModel.ConfigComponent");
}

TEST_F(ConfigComponentTest, AFaultyTableStopsTheLoadKeepingTheTablesBeforeIt) {
  Register();
  // Both goods lines carry id 1, so the second one is refused. The cat table is valid and is read
  // earlier, so it should survive.
  UseTables({{"CatConfig", R"({"Id": 1})"}, {"GoodsConfig", "{\"Id\": 1}\n{\"Id\": 1}\n"}});
  auto* config = Game::Scene()->AddComponent<ConfigComponent>();
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "parser json fail: {\"Id\": 1}")) << "the awake failure is logged";

  // The first failure was swallowed into the log while waking; calling Load directly lets the same
  // failure reach the test with its cause.
  const Failure failure = FailureOf([&] { config->Load(); });
  EXPECT_EQ(failure.message, "parser json fail: {\"Id\": 1}");
  EXPECT_NE(failure.inner.find("same key"), std::string::npos) << failure.inner;
  for (size_t i = 0; i < RecordTypes().size(); ++i) {
    // Goods has index 3 in RecordTypes. Indexes 0 to 2 must have a category, while Goods itself
    // and the tables after it must have none.
    const bool before = i < 3;  // Achievement, Cat and Furniture come before Goods
    EXPECT_EQ(config->GetCategory(*RecordTypes()[i]) != nullptr, before) << RecordTypes()[i]->Name();
  }
  EXPECT_NE(config->TryGet(TypeInfo::Of<CatConfig>(), 1), nullptr);
}

TEST_F(ConfigComponentTest, MissingBundleOrTableNamesTheKey) {
  Register();
  // No bundle is loaded yet, so the read already fails at the first table in registration order.
  auto* config = Game::Scene()->AddComponent<ConfigComponent>();
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "load config file fail, key: AchievementConfig"));
  EXPECT_TRUE(config->allConfig.empty());

  // The bundle arrives after the component exists, and the explicit Load below picks it up. Only
  // ItemConfig is absent, so Achievement, Cat, Furniture and Goods are read before the failure:
  // four tables.
  UseTables({{"GoodsConfig", "{\"Id\": 2}\r\n"}}, "ItemConfig");
  const Failure missingKey = FailureOf([&] { config->Load(); });
  EXPECT_EQ(missingKey.message, "load config file fail, key: ItemConfig");
  EXPECT_NE(missingKey.inner.find("ItemConfig"), std::string::npos) << missingKey.inner;
  EXPECT_NE(missingKey.inner.find("of \"config.bndl\" lists no text asset under the table name \"ItemConfig\""),
            std::string::npos)
      << "the cause names the bundle and the table: " << missingKey.inner;
  EXPECT_EQ(config->allConfig.size(), 4u) << "the tables before ItemConfig were read";

  EXPECT_EQ(ConfigHelper::GetText("GoodsConfig"), "{\"Id\": 2}\r\n") << "a present key gives the text unchanged";
}

TEST_F(ConfigComponentTest, ALoadPassReadsTheTablesAgain) {
  Register();
  UseTables({{"ItemConfig", R"({"Id": 3, "itemIcon": "key"})"}});
  auto* config = Game::Scene()->AddComponent<ConfigComponent>();
  // Holding this reference keeps the old record alive during the reload, so the new record cannot
  // land at the same address and the inequality below is meaningful.
  const Ref<IConfig> before = config->Get(TypeInfo::Of<ItemConfig>(), 3);
  ASSERT_NE(before, nullptr);

  // Goes through the event system instead of calling the component, so it also shows that the
  // component takes part in the framework's load pass.
  Game::EventSystem()->Load();
  const Ref<IConfig> after = config->Get(TypeInfo::Of<ItemConfig>(), 3);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before) << "a new table was read";
  EXPECT_EQ(boost::static_pointer_cast<ItemConfig>(after)->itemIcon, "key");
}

TEST_F(ConfigComponentTest, AMarkedTypeThatIsNotATableFailsByName) {
  Assembly extra("Extra");
  extra.Register<OrvTest::NotACategory>(ConfigAttribute(AppType::Client));
  Register(extra);
  UseTables({});
  auto* config = Game::Scene()->AddComponent<ConfigComponent>();
  // This message uses the bare class name, unlike the lookup failures, which include the
  // namespace. The table count below is seven because the wrongly marked type was registered last.
  EXPECT_EQ(FailureOf([&] { config->Load(); }).message, "class: NotACategory not inherit from ACategory");
  EXPECT_EQ(config->allConfig.size(), RecordTypes().size()) << "the tables registered before it were read";
}

TEST_F(ConfigComponentTest, DisposeDropsTheTables) {
  Register();
  UseTables({});
  auto* config = Game::Scene()->AddComponent<ConfigComponent>();
  // Without this check, a component that had never read a table would also pass the final one.
  ASSERT_FALSE(config->allConfig.empty());
  Game::Scene()->RemoveComponent<ConfigComponent>();
  EXPECT_TRUE(config->allConfig.empty());
}

}  // namespace
