/*
 * Checks how ReferenceCollector maps keys to assets, both when filled from a template in a bundle
 * and when filled by hand. InstantiateUnit writes a bundle, loads it and instantiates its
 * template, whose collector entries name other assets of the same bundle. The tests then look keys
 * up through SceneObjectHelper or on the collector itself. The fixture keeps the bundle and the
 * created objects so that TearDown can release them.
 */
#include "content/ContentTypes.h"
#include "content/ReferenceCollector.h"
#include "content/SceneObjectHelper.h"
#include "core/Exception.h"
#include "platform/ContentFixtures.h"
#include "platform/engine/content/ContentBundle.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/SceneObjectTemplate.h"
#include "platform/engine/content/TextAsset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace OrvModel;
using Engine::AssetType;

namespace {

class ReferenceCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterContentEngineComponents(); }
  void TearDown() override {
    // Objects go first, because their collectors point at assets that Unload(true) takes away with
    // the bundle.
    for (auto* object : created) Engine::SceneObject::Destroy(object);
    // Null when a test loaded no bundle or has already unloaded it.
    if (bundle != nullptr) bundle->Unload(true);
  }

  // A bundle with two texts and a template "Unit" whose collector holds `data` (JSON list).
  Engine::SceneObject* InstantiateUnit(const std::string& data) {
    Engine::ContentWriter writer;
    writer.AddAsset("UnitConfig", AssetType::Text, "unit table");
    writer.AddAsset("Other", AssetType::Text, "other text");
    // `data` is pasted in unchecked as the value of the collector's field, which lets a test pass
    // malformed entries as well as good ones.
    writer.AddAsset("Unit", AssetType::Template,
                    R"({"name": "Unit", "components": [{"type": "ReferenceCollector", "fields": {"data": )" + data +
                        "}}]}");
    writer.WriteBundle(dir / "unit.bndl");
    // Stored before the template is loaded, so the bundle can still be unloaded when a later step
    // throws.
    bundle = Engine::ContentBundle::LoadFromFile(dir / "unit.bndl");
    auto unit = bundle->LoadAsset<Engine::SceneObjectTemplate>("Unit");
    auto* object = Engine::SceneObject::Instantiate(*unit);
    // Reached only when instantiation succeeded; a throw leaves nothing in `created` to destroy.
    created.push_back(object);
    return object;
  }

  OrvTest::TempDir dir;
  std::shared_ptr<Engine::ContentBundle> bundle;
  std::vector<Engine::SceneObject*> created;
};

TEST_F(ReferenceCollectorTest, TemplateEntriesResolveThroughTheBundle) {
  // The key "config" appears twice with different targets, to show which one a lookup returns.
  auto* unit = InstantiateUnit(R"([{"key": "config", "asset": "UnitConfig"}, {"key": "config", "asset": "Other"},
                                   {"key": "other", "asset": "Other"}])");
  auto config = SceneObjectHelper::Get<Engine::TextAsset>(unit, "config");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->text(), "unit table") << "the first entry of a repeated key wins";
  EXPECT_EQ(SceneObjectHelper::Get<Engine::TextAsset>(unit, "other")->text(), "other text");
  EXPECT_EQ(SceneObjectHelper::Get<Engine::TextAsset>(unit, "absent"), nullptr);
  EXPECT_EQ(SceneObjectHelper::Get<Engine::SceneObjectTemplate>(unit, "config"), nullptr) << "not that type";
  // Asking for the base type returns the same object, so the type check accepts derived types.
  EXPECT_EQ(SceneObjectHelper::Get<Engine::EngineObject>(unit, "config"), config);

  const auto* collector = unit->GetComponent<ReferenceCollector>();
  ASSERT_NE(collector, nullptr);
  // The repeated key is dropped only from lookups; the authored list keeps all three entries in
  // order.
  ASSERT_EQ(collector->data.size(), 3u);
  EXPECT_EQ(collector->data[0].target->Name(), "UnitConfig") << "each entry keeps its own target";
  EXPECT_EQ(collector->data[1].target->Name(), "Other");
  EXPECT_EQ(collector->Get("other")->Name(), "Other");
}

TEST_F(ReferenceCollectorTest, ObjectWithoutCollectorFailsWithKeyedMessage) {
  auto* plain = Engine::SceneObject::Create("Plain");
  created.push_back(plain);
  try {
    SceneObjectHelper::Get<Engine::TextAsset>(plain, "Click");
    FAIL() << "expected a failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "获取Plain的ReferenceCollector key失败, key: Click");
    // The keyed message wraps the original failure, which stays reachable as the inner exception.
    EXPECT_NE(e.InnerException(), nullptr);
  }
}

TEST_F(ReferenceCollectorTest, BadAuthoredDataFailsInstantiation) {
  // In turn: an asset the bundle does not hold, an entry without a key, an object where a list is
  // expected, and a key that is a number.
  for (const std::string data : {R"([{"key": "x", "asset": "NoSuchAsset"}])", R"([{"asset": "Other"}])",
                                 R"({"key": "x"})", R"([{"key": 3, "asset": "Other"}])"}) {
    EXPECT_ANY_THROW(InstantiateUnit(data)) << data;
    // The next pass writes and loads the same unit.bndl, so this one is released first. Clearing
    // the pointer also keeps TearDown from unloading it a second time.
    bundle->Unload(true);
    bundle = nullptr;
  }
}

TEST_F(ReferenceCollectorTest, RebuildKeepsFirstEntryAndComparerSortsByCodeUnits) {
  ReferenceCollector collector;
  auto first = std::make_shared<Engine::TextAsset>("first", "1");
  auto second = std::make_shared<Engine::TextAsset>("second", "2");
  collector.data = {{"b", first}, {"a", second}, {"b", second}};
  // Assigning `data` alone does not change lookups; the table behind Get is rebuilt by this call.
  collector.OnAfterDeserialize();
  EXPECT_EQ(collector.Get<Engine::TextAsset>("b"), first);
  collector.data = {{"b", second}};
  collector.OnAfterDeserialize();
  EXPECT_EQ(collector.Get("a"), nullptr) << "the table is emptied before each rebuild";
  EXPECT_EQ(collector.Get("b"), second);

  // Upper case sorts before lower case by code unit: B is 66, a is 97, b is 98. A comparison that
  // ignored case would put a first.
  std::vector<ReferenceCollectorData> entries = {{"b", nullptr}, {"B", nullptr}, {"a", nullptr}};
  std::sort(entries.begin(), entries.end(), ReferenceCollectorDataComparer());
  EXPECT_EQ(entries[0].key, "B");
  EXPECT_EQ(entries[1].key, "a");
  EXPECT_EQ(entries[2].key, "b");
}

}  // namespace
