/*
 * Checks how a configuration table is read from text, one JSON record per line, into records found
 * by id. The fixture writes the given texts into a real bundle in a temporary folder and loads it;
 * a category then pulls its text from there when BeginInit is called, so UseTables has to come
 * first. The lookup tests cover order, repeated and 64-bit ids, empty tables and the error raised
 * for a faulty line. The record tests at the end need no bundle: they turn records into JSON and
 * back to pin the member names.
 */
#include "config/ACategory.h"

#include "config/AchievementConfig.h"
#include "config/CatConfig.h"
#include "config/CatConfigCategory.h"
#include "config/ConfigTypes.h"
#include "config/FurnitureConfig.h"
#include "config/GoodsConfig.h"
#include "config/ItemConfig.h"
#include "config/LevelConfig.h"
#include "config/LevelConfigCategory.h"
#include "config/SynthesisConfig.h"
#include "config/SynthesisConfigCategory.h"
#include "content/ContentTypes.h"
#include "content/ResourcesComponent.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/JsonHelper.h"
#include "core/Scene.h"
#include "platform/ContentFixtures.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/host/Host.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace OrvModel;

namespace {

// A loaded "config.bndl" whose "Config" template maps each given record type name to its text.
class ACategoryTest : public OrvTest::FrameworkFixture {
 protected:
  // The host is reset before the content folder is set, since a reset afterwards would drop the
  // folder that LoadBundle resolves "config.bndl" against. The resource types are registered here
  // so that UseTables can add the bundle manager.
  void SetUp() override {
    FrameworkFixture::SetUp();
    Engine::Host::Reset();
    Engine::Host::SetContentFolder(content.Path().string());
    RegisterContentEngineComponents();
    RegisterModule(Assembly("Test").Append(ContentResourceTypes()).Append(ConfigTypes()));
  }
  void TearDown() override {
    FrameworkFixture::TearDown();
    Engine::Host::Reset();
  }

  // A fresh bundle manager each time, so that no earlier "config.bndl" stays open for reuse.
  void UseTables(const std::map<std::string, std::string>& tables) {
    Game::Scene()->RemoveComponent<ResourcesComponent>();
    resources = Game::Scene()->AddComponent<ResourcesComponent>();
    Engine::ContentWriter writer;
    std::string data;
    for (const auto& [name, text] : tables) {
      writer.AddAsset(name, Engine::AssetType::Text, text);
      // Adds one key-to-asset entry, with a comma before all but the first. A single CatConfig
      // table gives {"key": "CatConfig", "asset": "CatConfig"}; the key is what a category looks
      // up, and the asset names the text added just above.
      data += (data.empty() ? "" : ", ") + std::string(R"({"key": ")") + name + R"(", "asset": ")" + name + "\"}";
    }
    writer.AddAsset("Config", Engine::AssetType::Template,
                    R"({"name": "Config", "components": [{"type": "ReferenceCollector", "fields": {"data": [)" + data +
                        "]}}]}");
    // The file is replaced under the same name on each call, which is why the manager was renewed
    // first: one that still held the old bundle could go on serving the old text.
    writer.WriteBundle(content / "config.bndl");
    resources->LoadBundle("config.bndl");
  }

  // The ids of a table read from `text`, in its order.
  std::vector<int64_t> IdsOf(const std::string& text) {
    UseTables({{"CatConfig", text}});
    CatConfigCategory category;
    // Reads and parses the whole table, so a faulty line throws here and not in the loop below.
    category.BeginInit();
    std::vector<int64_t> ids;
    for (const auto& record : category.GetAll()) ids.push_back(record->Id);
    return ids;
  }

  OrvTest::TempDir content;
  ResourcesComponent* resources = nullptr;
};

TEST_F(ACategoryTest, LineEndsBlankLinesAndOrder) {
  // The ids are deliberately not ascending: a category that sorted its records by id would give 1,
  // 2, 3 and fail.
  const std::vector<int64_t> expected{3, 1, 2};
  EXPECT_EQ(IdsOf("{\"Id\": 3}\n{\"Id\": 1}\n{\"Id\": 2}"), expected);
  EXPECT_EQ(IdsOf("{\"Id\": 3}\r\n{\"Id\": 1}\r\n{\"Id\": 2}\r\n"), expected) << "Windows line ends";
  EXPECT_EQ(IdsOf("\n  \n{\"Id\": 3}\n\t\r\n\n  {\"Id\": 1}  \n{\"Id\": 2}\n\n"), expected) << "blank lines";
  EXPECT_TRUE(IdsOf("").empty());
  EXPECT_TRUE(IdsOf(" \r\n\n\t").empty());
}

TEST_F(ACategoryTest, ANullTextMemberReadsAsEmptyAndKeepsTheTable) {
  // `star` follows the null member in the first line and a second line comes after it, so the
  // checks show that reading goes on within the record and within the table.
  UseTables({{"CatConfig", "{\"Id\": 1, \"name\": null, \"star\": 3}\n{\"Id\": 2, \"name\": \"Tom\"}"}});
  CatConfigCategory category;
  category.BeginInit();
  ASSERT_EQ(category.GetAll().size(), 2u);
  auto first = boost::dynamic_pointer_cast<CatConfig>(category.TryGet(1));
  auto second = boost::dynamic_pointer_cast<CatConfig>(category.TryGet(2));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->name, "");
  EXPECT_EQ(first->star, 3);
  EXPECT_EQ(second->name, "Tom");
}

TEST_F(ACategoryTest, EveryFaultyLineFailsTheReadNamingTheUntrimmedLine) {
  struct Case {
    std::string text;
    std::string line;           // the line the message names, as it stands in the text
    std::string innerFragment;  // something the cause must say
  };
  // Lines are split at the line feed alone and reported untrimmed. In the first case line two
  // repeats id 1, so the message quotes it with its leading space and trailing carriage return,
  // while the cause names "Key: 1". The other cases cover wrong member types, broken JSON, and
  // values that are not objects.
  const std::vector<Case> cases{
      {"{\"Id\": 1}\r\n {\"Id\": 1, \"star\": 2}\r\n", " {\"Id\": 1, \"star\": 2}\r", "Key: 1"},
      {"{\"Id\": 7}\n{\"Id\": 8, \"star\": \"five\"}", "{\"Id\": 8, \"star\": \"five\"}", "star"},
      {"{\"Id\": \"9\"}", "{\"Id\": \"9\"}", "Id"},
      {"{\"Id\": 1,", "{\"Id\": 1,", ""},
      {"[1, 2]", "[1, 2]", "object"},
      {"null", "null", "null"},
  };
  for (const Case& c : cases) {
    UseTables({{"CatConfig", c.text}});
    CatConfigCategory category;
    try {
      category.BeginInit();
      ADD_FAILURE() << "no failure for: " << c.text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "parser json fail: " + c.line);
      // Must stop the test when it fails, because rethrowing a null exception pointer is undefined
      // behaviour.
      ASSERT_NE(e.InnerException(), nullptr) << c.text;
      try {
        std::rethrow_exception(e.InnerException());
      } catch (const std::exception& inner) {
        // An empty fragment is found at position 0 in any text, so the case of the cut-off record
        // only requires that a cause exists, whatever the parser's wording.
        EXPECT_NE(std::string(inner.what()).find(c.innerFragment), std::string::npos)
            << inner.what() << " for: " << c.text;
      }
    }
  }
}

TEST_F(ACategoryTest, LookupsByIdAndFirstRecord) {
  // 4294967297 is 2^32 + 1, so its low 32 bits equal 1. With the separate id 1 in the same table,
  // keys cut to 32 bits would collide and the read would fail as a repeated id.
  UseTables({{"SynthesisConfig", "{\"Id\": 4294967297, \"item1\": 9}\n{\"Id\": -5, \"item1\": 1, \"item2\": 2, "
                                  "\"item3\": 3, \"unknown\": [true]}\n{\"Id\": 1}"}});
  SynthesisConfigCategory category;
  category.BeginInit();
  category.EndInit();
  // Comparing addresses is enough, since a type has a single TypeInfo object.
  EXPECT_EQ(&category.ConfigType(), &TypeInfo::Of<SynthesisConfig>());

  // The first record is the first line of the text, not the smallest id, which would be -5.
  const auto first = boost::static_pointer_cast<SynthesisConfig>(category.GetOne());
  EXPECT_EQ(first->Id, 4294967297);
  EXPECT_EQ(first->item1, 9);

  const auto negative = boost::static_pointer_cast<SynthesisConfig>(category.TryGet(-5));
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ((std::vector<int32_t>{negative->item1, negative->item2, negative->item3}), (std::vector<int32_t>{1, 2, 3}))
      << "unknown members are ignored";
  const auto one = boost::static_pointer_cast<SynthesisConfig>(category.TryGet(1));
  ASSERT_NE(one, nullptr) << "the 32-bit id 1 is the key 1, not the low half of 4294967297";
  EXPECT_EQ(one->item1, 0) << "absent members keep their defaults";
  EXPECT_EQ(category.TryGet(2), nullptr);
  EXPECT_EQ(category.GetAll().size(), 3u);
}

TEST_F(ACategoryTest, GetOneOnAnEmptyTableFails) {
  // The text holds a line end but no record, which is a valid empty table. Looking up an id then
  // gives null, whereas GetOne has nothing to return and throws.
  UseTables({{"LevelConfig", "\r\n"}});
  LevelConfigCategory category;
  category.BeginInit();
  EXPECT_TRUE(category.GetAll().empty());
  EXPECT_EQ(category.TryGet(0), nullptr);
  EXPECT_THROW(category.GetOne(), InvalidOperationException);
}

TEST_F(ACategoryTest, ReadingAgainReplacesTheRecords) {
  UseTables({{"LevelConfig", R"({"Id": 1, "special": true, "chapter": "a"})"}});
  LevelConfigCategory category;
  category.BeginInit();
  // The same category object reads the same text twice. Unless the old records are dropped first,
  // id 1 would be refused as repeated or the table would hold two records.
  category.BeginInit();
  ASSERT_EQ(category.GetAll().size(), 1u) << "a second read does not see the first one's ids as repeated";
  const auto level = boost::static_pointer_cast<LevelConfig>(category.GetOne());
  EXPECT_TRUE(level->special);
  EXPECT_EQ(level->chapter, "a");
}

// The member names the content team's tables use, in record order.
template <class T>
std::vector<std::string> MemberNames() {
  // Serialises a default record and collects the keys. A boost::json object keeps insertion order,
  // so the names come out in the order in which the record writes its members.
  std::vector<std::string> names;
  const boost::json::value json = JsonHelper::ToJsonValue(T());
  for (const auto& member : json.as_object()) names.emplace_back(member.key());
  return names;
}

// Builds the names of a translated text: the plain member, then four language suffixes. "desc"
// gives "desc", "desc_chinese", "desc_english", "desc_traditionalChinese" and "desc_korean".
std::vector<std::string> Languages(const std::string& base) {
  return {base, base + "_chinese", base + "_english", base + "_traditionalChinese", base + "_korean"};
}

// Flattens the parts in the order given, so {"Id"} followed by Languages("name") makes six names.
std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(ConfigRecordTest, RecordsUseTheTablesMemberNames) {
  // These comparisons include the order, so renaming, adding, removing or moving a member in a
  // record makes its line fail. The cat record, for example, must give 1 + 5 + 6 = 12 names.
  EXPECT_EQ(MemberNames<AchievementConfig>(), Join({{"Id", "icon", "cucolorisIcon"}, Languages("desc")}));
  EXPECT_EQ(MemberNames<CatConfig>(),
            Join({{"Id"}, Languages("name"), {"star", "skeletonAsset", "skeletonName", "icon", "cucolorisIcon", "points"}}));
  EXPECT_EQ(MemberNames<FurnitureConfig>(),
            Join({{"Id", "type"}, Languages("name"), {"sceneIcon", "icon", "cucolorisIcon", "probability", "randomWeight"}}));
  EXPECT_EQ(MemberNames<GoodsConfig>(), (std::vector<std::string>{"Id", "icon", "buyNum"}));
  EXPECT_EQ(MemberNames<ItemConfig>(), Join({{"Id"}, Languages("name"), {"sceneIcon", "itemIcon"}}));
  EXPECT_EQ(MemberNames<LevelConfig>(), Join({{"Id", "chapter", "level", "special", "losts"}, Languages("prompt")}));
  EXPECT_EQ(MemberNames<SynthesisConfig>(), (std::vector<std::string>{"Id", "item1", "item2", "item3"}));
}

TEST(ConfigRecordTest, ARecordReadsEveryMemberOfItsLine) {
  const auto cat = JsonHelper::FromJson<CatConfig>(
      R"({"Id": 12, "name": "Tom", "name_chinese": "汤姆", "name_english": "Tom", "name_traditionalChinese": "湯姆",
          "name_korean": "톰", "star": 3, "skeletonAsset": "tom_SkeletonData", "skeletonName": "tom", "icon": "i",
          "cucolorisIcon": "c", "points": 40})");
  EXPECT_EQ(cat.Id, 12);
  EXPECT_EQ(cat.name_chinese, "汤姆");
  EXPECT_EQ(cat.name_traditionalChinese, "湯姆");
  EXPECT_EQ(cat.name_korean, "톰");
  EXPECT_EQ(cat.star, 3);
  EXPECT_EQ(cat.skeletonAsset, "tom_SkeletonData");
  EXPECT_EQ(cat.points, 40);
  // Compares the text forms, so a member lost or altered on the way through JSON shows up without
  // a check of its own.
  EXPECT_EQ(JsonHelper::FromJson<CatConfig>(cat.ToString()).ToString(), cat.ToString()) << "text form round-trips";
}

}  // namespace
