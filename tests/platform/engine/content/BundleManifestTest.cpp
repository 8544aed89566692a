/*
 * Checks how the JSON text of a bundle manifest becomes dependency queries. Each test passes a
 * JSON literal to Read, which sends it through AssetReader and casts the result, then asks the
 * manifest for its bundle names, direct lists or transitive lists. Direct lists keep the authored
 * order and repeats, while transitive lists follow the order of the bundles in the manifest.
 * Refused input surfaces as a ContentError whose text holds a JSON path.
 */
#include "platform/engine/content/BundleManifestAsset.h"

#include "platform/engine/content/AssetReader.h"
#include "platform/engine/content/ContentError.h"

#include <gtest/gtest.h>

using namespace Engine;

namespace {

using Names = std::vector<std::string>;

// A result of another type becomes null through the cast, while a ContentError from the reader
// passes on to the caller, which the test of malformed manifests depends on.
std::shared_ptr<BundleManifestAsset> Read(const std::string& json) {
  AssetDescription asset{"StreamingAssets", AssetType::BundleManifest, "assets/StreamingAssets", ""};
  return std::dynamic_pointer_cast<BundleManifestAsset>(AssetReader::Read(asset, json, nullptr, "StreamingAssets"));
}

TEST(BundleManifest, ListsBundlesAndDirectDependenciesAsAuthored) {
  auto manifest = Read(R"({"bundles": [
      {"name": "a.bndl", "dependencies": ["c.bndl", "b.bndl", "c.bndl"]},
      {"name": "b.bndl", "dependencies": ["c.bndl"]},
      {"name": "c.bndl"}]})");
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->AllBundles(), (Names{"a.bndl", "b.bndl", "c.bndl"}));
  // The second c.bndl survives and the first stays ahead of b.bndl, so this list is neither sorted
  // nor deduplicated.
  EXPECT_EQ(manifest->GetDirectDependencies("a.bndl"), (Names{"c.bndl", "b.bndl", "c.bndl"}));
  EXPECT_EQ(manifest->GetDirectDependencies("c.bndl"), Names{});
  // An unknown name gives the same empty list as a bundle without dependencies, so this call
  // cannot tell the two apart.
  EXPECT_EQ(manifest->GetDirectDependencies("unknown.bndl"), Names{});
}

TEST(BundleManifest, AllDependenciesAreTheClosureInManifestOrder) {
  // ui needs common and fonts; common needs base; fonts needs base: a diamond, listed out of order.
  auto manifest = Read(R"({"bundles": [
      {"name": "base.bndl"},
      {"name": "ui.bndl", "dependencies": ["fonts.bndl", "common.bndl"]},
      {"name": "fonts.bndl", "dependencies": ["base.bndl"]},
      {"name": "common.bndl", "dependencies": ["base.bndl"]},
      {"name": "alone.bndl"}]})");
  // base.bndl is reached through both fonts.bndl and common.bndl but appears once, and it comes
  // first because it is first in the manifest.
  EXPECT_EQ(manifest->GetAllDependencies("ui.bndl"), (Names{"base.bndl", "fonts.bndl", "common.bndl"}));
  EXPECT_EQ(manifest->GetAllDependencies("fonts.bndl"), Names{"base.bndl"});
  EXPECT_EQ(manifest->GetAllDependencies("alone.bndl"), Names{});
  EXPECT_EQ(manifest->GetAllDependencies("unknown.bndl"), Names{});
}

TEST(BundleManifest, CyclesEndAndEveryCycleStaysVisibleToCallers) {
  auto manifest = Read(R"({"bundles": [
      {"name": "a.bndl", "dependencies": ["b.bndl"]},
      {"name": "b.bndl", "dependencies": ["c.bndl"]},
      {"name": "c.bndl", "dependencies": ["a.bndl", "x.bndl"]},
      {"name": "self.bndl", "dependencies": ["self.bndl"]}]})");
  // a reaches itself only through others: it is left out, and walking b's and c's lists meets it.
  EXPECT_EQ(manifest->GetAllDependencies("a.bndl"), (Names{"b.bndl", "c.bndl", "x.bndl"}));
  // x.bndl has no entry of its own in the manifest; it is still listed, after the bundles that
  // have one.
  EXPECT_EQ(manifest->GetAllDependencies("c.bndl"), (Names{"a.bndl", "b.bndl", "x.bndl"}));
  // A bundle that names itself keeps itself in its list.
  EXPECT_EQ(manifest->GetAllDependencies("self.bndl"), Names{"self.bndl"});
}

TEST(BundleManifest, MalformedManifestsAreRefusedWithThePath) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({})", "$: missing \"bundles\""},
      {R"({"bundles": [{"dependencies": []}]})", "$.bundles[0]: missing \"name\""},
      {R"({"bundles": [{"name": ""}]})", "$.bundles[0].name: the bundle name is empty"},
      {R"({"bundles": [{"name": "a"}, {"name": "a"}]})", "$.bundles[1].name: duplicate bundle \"a\""},
      {R"({"bundles": [{"name": "a", "dependencies": [1]}]})", "$.bundles[0].dependencies[0]: expected a string"},
      {R"({"bundles": [{"name": "a", "deps": []}]})", "$.bundles[0]: unknown key \"deps\""},
  };
  for (const auto& [json, expected] : cases) {
    try {
      Read(json);
      // ADD_FAILURE records the failure without leaving the test, so the remaining cases still
      // run.
      ADD_FAILURE() << json << " was accepted";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
  }
}

TEST(BundleManifest, UnloadForgetsTheLists) {
  auto manifest = Read(R"({"bundles": [{"name": "a.bndl", "dependencies": ["b.bndl"]}, {"name": "b.bndl"}]})");
  // The test still holds the object, so the queries below run on an unloaded manifest and must
  // answer with empty lists.
  manifest->Unload();
  EXPECT_FALSE(manifest->IsLoaded());
  EXPECT_TRUE(manifest->AllBundles().empty());
  EXPECT_TRUE(manifest->GetAllDependencies("a.bndl").empty());
}

}  // namespace
