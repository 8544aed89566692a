/*
 * Tests ResourcesComponent and ResourcesHelper with real bundle files in a temporary content
 * folder. A load sorts a bundle's dependencies from the manifest, opens them in that order, counts
 * references and caches assets by name; a release moves unused bundles to a bounded list from
 * which they can be revived or evicted. The fixture supplies the manifest and steps frames,
 * because awaitable loads finish only as the event system is updated. Expected values come from
 * DebugString, the log and the component's own tables.
 */
#include "content/ContentTypes.h"
#include "content/ResourcesComponent.h"
#include "content/ResourcesHelper.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "platform/ContentFixtures.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/content/Resources.h"
#include "platform/engine/content/TextAsset.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace OrvModel;
using OrvTest::TempDir;
using Engine::AssetType;
using Engine::BundleManifestEntry;

namespace {

// Writes a bundle holding text assets name -> payload.
void WriteBundle(const std::string& path, const std::vector<std::pair<std::string, std::string>>& texts,
                 bool holdsScenes = false) {
  // Some tests write into a folder that does not exist yet, such as the writable folder below the
  // data folder.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  Engine::ContentWriter writer;
  writer.SetHoldsScenes(holdsScenes);
  for (const auto& [name, text] : texts) writer.AddAsset(name, AssetType::Text, text);
  writer.WriteBundle(path);
}

std::string TextOf(const std::shared_ptr<Engine::Asset>& asset) {
  // A null asset and an asset of another type both give the marker, so a comparison fails with a
  // readable text instead of a crash.
  auto text = std::dynamic_pointer_cast<Engine::TextAsset>(asset);
  return text == nullptr ? std::string("<not text>") : std::string(text->text());
}

// Release order of the released list, oldest first.
std::vector<std::string> ReleaseOrder(const ResourcesComponent& resources) {
  // Draining works on a copy, since reading the order by Dequeue would otherwise empty the
  // component's real list.
  auto copy = resources.cacheDictionary;
  std::vector<std::string> order;
  while (copy.Count() > 0) {
    order.push_back(copy.FirstKey());
    copy.Dequeue();
  }
  return order;
}

// Message of the failure `call` raises, or "" when it raises none.
template <class F>
std::string FailureOf(F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Awaits `task`, recording its failure message.
Task<> Observe(Task<> task, bool* done, std::string* failure) {
  try {
    co_await task;
  } catch (const std::exception& e) {
    *failure = e.what();
  }
  *done = true;
}

class ResourcesComponentTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    Engine::Host::Reset();
    Engine::Host::SetContentFolder(content.Path().string());
    RegisterModule(ContentResourceTypes());
    resources = Game::Scene()->AddComponent<ResourcesComponent>();
  }
  void TearDown() override {
    // Static state would outlive the scene: the manifest here and the resources root on the next
    // line are cleared so that the next test starts without them.
    ResourcesComponent::BundleManifestObject = nullptr;
    Engine::Resources::SetRoot("");
    FrameworkFixture::TearDown();
    Engine::Host::Reset();
  }

  // Writes the manifest bundle and keeps its manifest, as the start-up content step does.
  void UseManifest(const std::vector<BundleManifestEntry>& entries) {
    Engine::ContentWriter writer;
    writer.AddAsset("StreamingAssets", AssetType::BundleManifest, Engine::ContentWriter::ManifestPayload(entries));
    writer.WriteBundle(content / "StreamingAssets");
    // This bundle stays in use with one reference, which is why DebugString shows
    // "StreamingAssets:1" in tests that call UseManifest.
    resources->LoadOneBundle("StreamingAssets");
    ResourcesComponent::BundleManifestObject = std::dynamic_pointer_cast<Engine::BundleManifestAsset>(
        resources->GetAsset("StreamingAssets", "StreamingAssets"));
    ASSERT_NE(ResourcesComponent::BundleManifestObject, nullptr);
  }

  // A depends on B and C, B depends on C; each holds one asset named after it.
  void WriteAbc() {
    // A lists C directly as well as through B, so C is reached twice in one load but must be
    // counted once.
    UseManifest({{"a.bndl", {"b.bndl", "c.bndl"}}, {"b.bndl", {"c.bndl"}}, {"c.bndl", {}}});
    for (const char* name : {"a", "b", "c"}) WriteBundle(content / (std::string(name) + ".bndl"), {{name, name}});
  }

  // Steps frames until `done` (bounded: at most 2000 frames of about 1 ms).
  void RunFramesUntil(const bool& done) {
    // Gives up silently after the last frame so that a stuck load cannot hang the run; callers
    // therefore assert `done` afterwards.
    for (int frame = 0; frame < 2000 && !done; ++frame) {
      Game::EventSystem()->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::vector<std::string> InfoLines() const { return log.Texts(LogSeverity::Information); }

  TempDir content;
  ResourcesComponent* resources = nullptr;
};

TEST_F(ResourcesComponentTest, DependenciesAreWeighedAndSortedDependenciesFirst) {
  UseManifest({{"a.bndl", {"b.bndl", "c.bndl"}}, {"b.bndl", {"c.bndl"}}, {"c.bndl", {}}, {"solo.bndl", {}}});

  DependencyWeights weights;
  std::vector<std::string> parents;
  ResourcesHelper::CollectDependencies(parents, "a.bndl", weights);
  // The list of parents serves as a stack during the walk and must be empty again at the end.
  EXPECT_TRUE(parents.empty());
  // The numbers fit one point per visit below a bundle: a is credited with b, with c through b and
  // with c directly, making 3; b is credited with c, making 1; c gets nothing.
  EXPECT_EQ(weights.entries, (std::vector<std::pair<std::string, int>>{{"a.bndl", 3}, {"b.bndl", 1}, {"c.bndl", 0}}));

  // Sorting by rising weight puts c (0) before b (1) before a (3), so a bundle comes after what it
  // needs.
  EXPECT_EQ(ResourcesHelper::GetSortedDependencies("a.bndl"), (std::vector<std::string>{"c.bndl", "b.bndl", "a.bndl"}));
  EXPECT_EQ(ResourcesHelper::GetSortedDependencies("solo.bndl"), std::vector<std::string>{"solo.bndl"});
  // A name the manifest does not list is treated as a bundle without dependencies, not as an
  // error.
  EXPECT_EQ(ResourcesHelper::GetSortedDependencies("unlisted.bndl"), std::vector<std::string>{"unlisted.bndl"});

  // Without a manifest the dependencies are unknown, so the list shrinks to the bundle itself.
  ResourcesComponent::BundleManifestObject = nullptr;
  EXPECT_EQ(ResourcesHelper::GetSortedDependencies("a.bndl"), std::vector<std::string>{"a.bndl"});
}

TEST_F(ResourcesComponentTest, EqualWeightsKeepDepthFirstOrder) {
  UseManifest({{"root.bndl", {"x.bndl", "y.bndl", "z.bndl"}}, {"x.bndl", {}}, {"y.bndl", {}}, {"z.bndl", {}}});
  // x, y and z share the lowest weight, so the sort must be stable to keep them in the order the
  // manifest lists them.
  EXPECT_EQ(ResourcesHelper::GetSortedDependencies("root.bndl"),
            (std::vector<std::string>{"x.bndl", "y.bndl", "z.bndl", "root.bndl"}));
}

TEST_F(ResourcesComponentTest, DependencyCyclesNameBothBundles) {
  struct Case {
    std::vector<BundleManifestEntry> manifest;
    std::string message;
  };
  // A bundle depending on itself, a cycle through the requested bundle, and a cycle further down.
  // The message names the bundle whose dependency closes the loop and then the one reached again:
  // a, b, c, b gives "c.bndl b.bndl".
  const std::vector<Case> cases = {
      {{{"a.bndl", {"a.bndl"}}}, "包有循环依赖，请重新标记: a.bndl a.bndl"},
      {{{"a.bndl", {"b.bndl"}}, {"b.bndl", {"a.bndl"}}}, "包有循环依赖，请重新标记: b.bndl a.bndl"},
      {{{"a.bndl", {"b.bndl"}}, {"b.bndl", {"c.bndl"}}, {"c.bndl", {"b.bndl"}}}, "包有循环依赖，请重新标记: c.bndl b.bndl"},
  };
  for (const auto& c : cases) {
    // The content writer refuses cyclic manifests, so the manifest object is built directly.
    ResourcesComponent::BundleManifestObject =
        std::make_shared<Engine::BundleManifestAsset>("StreamingAssets", c.manifest);
    EXPECT_EQ(FailureOf([] { ResourcesHelper::GetSortedDependencies("a.bndl"); }), c.message);
    EXPECT_EQ(FailureOf([this] { resources->LoadBundle("a.bndl"); }), c.message);
    // The cycle is found while sorting, before a file is opened, so nothing is left half loaded.
    EXPECT_TRUE(resources->bundles.empty());
  }
}

TEST_F(ResourcesComponentTest, LoadsDependenciesFirstAndReleasesInTheSameOrder) {
  WriteAbc();
  // Drops whatever loading the manifest logged, so that the lines compared next belong to this
  // load alone.
  log.Clear();
  resources->LoadBundle("A.bndl");
  EXPECT_EQ(InfoLines(), (std::vector<std::string>{"同步加载完成：c.bndl", "同步加载完成：b.bndl", "同步加载完成：a.bndl"}));
  // The listing is ordered by name, not by load order, which was c, b, a.
  EXPECT_EQ(resources->DebugString(), "StreamingAssets:1\na.bndl:1\nb.bndl:1\nc.bndl:1\n");
  EXPECT_EQ(TextOf(resources->GetAsset("b.bndl", "B")), "b");

  resources->LoadBundle("b.bndl");  // b and c gain a second reference
  // Lowers a, b and c by one each: a goes from 1 to 0 and is released, while b and c go from 2 to
  // 1 and stay in use.
  resources->UnloadBundle("a.bndl");
  EXPECT_EQ(ReleaseOrder(*resources), std::vector<std::string>{"a.bndl"});
  EXPECT_EQ(resources->DebugString(), "StreamingAssets:1\nb.bndl:1\nc.bndl:1\n");

  resources->UnloadBundle("b.bndl");
  // Releasing b walks its sorted dependencies too, so c joins the list before b, behind the
  // earlier a.
  EXPECT_EQ(ReleaseOrder(*resources), (std::vector<std::string>{"a.bndl", "c.bndl", "b.bndl"}));
  EXPECT_EQ(TextOf(resources->GetAsset("c.bndl", "c")), "c") << "a released bundle keeps its assets";
}

TEST_F(ResourcesComponentTest, ReleasedBundleIsRevivedWithoutReadingTheFile) {
  WriteBundle(content / "config.bndl", {{"Config", "v1"}});
  resources->LoadBundle("config.bndl");
  resources->LoadBundle("config.bndl");
  // Two loads made two references, so the first unload leaves one and the bundle stays in use.
  resources->UnloadBundle("config.bndl");
  EXPECT_TRUE(resources->HasBundles("config.bndl"));
  EXPECT_EQ(resources->bundles.at("config.bndl")->RefCount, 1);

  resources->UnloadBundle("config.bndl");
  EXPECT_FALSE(resources->HasBundles("config.bndl"));
  EXPECT_EQ(ReleaseOrder(*resources), std::vector<std::string>{"config.bndl"});

  // With the file gone, the next load can succeed only by taking the released record back.
  std::filesystem::remove(content / "config.bndl");
  log.Clear();
  resources->LoadBundle("config.bndl");
  EXPECT_TRUE(resources->HasBundles("config.bndl"));
  EXPECT_EQ(resources->bundles.at("config.bndl")->RefCount, 1);
  // Revival moves the record out of the released list, so a bundle is not left in both tables.
  EXPECT_EQ(resources->cacheDictionary.Count(), 0);
  EXPECT_TRUE(InfoLines().empty()) << "no file was opened";
  EXPECT_EQ(TextOf(resources->GetAsset("config.bndl", "Config")), "v1");
}

TEST_F(ResourcesComponentTest, EleventhReleaseEvictsTheOldestAndDropsItsAssets) {
  // Holding the bundles and assets here keeps the objects alive after eviction, so their closed
  // state can still be asked for.
  std::vector<std::shared_ptr<Engine::ContentBundle>> opened;
  std::vector<std::shared_ptr<Engine::Asset>> assets;
  for (int i = 0; i < 11; ++i) {
    const std::string name = "b" + std::to_string(i) + ".bndl";
    WriteBundle(content / name, {{"x", name}});
    resources->LoadBundle(name);
    opened.push_back(resources->bundles.at(name)->Bundle);
    assets.push_back(resources->GetAsset(name, "x"));
  }
  // Ten releases, b0 to b9, fill the released list without closing anything.
  for (int i = 0; i < 10; ++i) resources->UnloadBundle("b" + std::to_string(i) + ".bndl");
  EXPECT_EQ(resources->cacheDictionary.Count(), 10);
  EXPECT_TRUE(opened[0]->IsOpen());

  // b10 would be the eleventh entry, so the oldest, b0, is closed and its assets leave the cache.
  resources->UnloadBundle("b10.bndl");
  EXPECT_EQ(resources->cacheDictionary.Count(), 10);
  EXPECT_FALSE(resources->cacheDictionary.ContainsKey("b0.bndl"));
  EXPECT_FALSE(opened[0]->IsOpen());
  EXPECT_FALSE(assets[0]->IsLoaded());
  EXPECT_EQ(FailureOf([this] { resources->GetAsset("b0.bndl", "x"); }), "not found asset: b0.bndl/x");
  for (int i = 1; i < 11; ++i) {
    EXPECT_TRUE(opened[i]->IsOpen()) << i;
    EXPECT_EQ(TextOf(resources->GetAsset("b" + std::to_string(i) + ".bndl", "x")), "b" + std::to_string(i) + ".bndl");
  }

  // b0 has left the released list, so loading it needs the file; deleting that file turns the
  // attempt into a visible failure.
  std::filesystem::remove(content / "b0.bndl");
  EXPECT_EQ(FailureOf([this] { resources->LoadBundle("b0.bndl"); }), "assets bundle not found: b0.bndl")
      << "an evicted bundle is read from the file again";
}

TEST_F(ResourcesComponentTest, NamesAreFoldedExceptWhereTakenAsGiven) {
  WriteBundle(content / "config.bndl", {{"Config", "cfg"}});
  resources->LoadBundle("Config.BNDL");
  EXPECT_EQ(TextOf(resources->GetAsset("config.bndl", "Config")), "cfg");
  EXPECT_EQ(TextOf(resources->GetAsset("CONFIG.bndl", "config")), "cfg");
  // The cache key is the folded bundle name, a slash and the folded asset name, whatever spelling
  // was used to load.
  EXPECT_EQ(resources->resourceCache.count("config.bndl/config"), 1u);
  EXPECT_TRUE(resources->HasBundles("config.bndl"));
  // HasBundles compares the name as given, so the caller has to pass it in lower case.
  EXPECT_FALSE(resources->HasBundles("Config.bndl"));
  resources->UnloadBundle("CONFIG.BNDL");
  EXPECT_FALSE(resources->HasBundles("config.bndl")) << "released bundles do not count";

  // Short names and names past 16 bytes take different lookups; both fold and both miss alike.
  WriteBundle(content / "loading_screen_ui.bndl",
              {{"Bg", "bg"}, {"Exactly8", "8"}, {"SixteenBytesName", "16"}, {"LoadingBackground", "17"}});
  resources->LoadBundle("loading_screen_ui.bndl");
  // The asset names are 2, 8, 16 and 17 characters long, which puts cases on both sides of the
  // 16-byte boundary, and they are asked for in a different case than they were written.
  const std::vector<std::pair<std::string, std::string>> found = {
      {"bg", "bg"}, {"EXACTLY8", "8"}, {"sixteenbytesname", "16"}, {"LOADINGbackground", "17"}};
  for (const auto& [asset, text] : found) {
    EXPECT_EQ(TextOf(resources->GetAsset("Loading_Screen_UI.bndl", asset)), text) << asset;
    EXPECT_EQ(TextOf(resources->GetAsset("loading_screen_ui.bndl", asset)), text) << asset;
  }
  // One letter more than a stored name must miss, and the message shows the folded form of what
  // was asked.
  EXPECT_EQ(FailureOf([this] { resources->GetAsset("loading_screen_ui.bndl", "LoadingBackgrounds"); }),
            "not found asset: loading_screen_ui.bndl/loadingbackgrounds");
  // A bundle name that is only the beginning of a loaded one must not match it.
  EXPECT_EQ(FailureOf([this] { resources->GetAsset("loading_screen.bndl", "Bg"); }),
            "not found asset: loading_screen.bndl/bg");

  // A release folds the name at any length, a capital in any place included.
  WriteBundle(content / "x.bndl", {{"X", "x"}});
  resources->LoadBundle("x.bndl");
  // Each pass adds one reference and takes it away again, so both bundles end the loop with the
  // single reference they had before. A spelling that was not folded would upset that balance and
  // show in the checks after the loop.
  for (const std::string name : {"X.bndl", "x.bndL", "loading_screen_uI.bndl", "Loading_screen_ui.bndl"}) {
    resources->LoadBundle(name);
    resources->UnloadOneBundle(name);
  }
  // Takes the last reference of x.bndl, as the next line does for the other bundle.
  resources->UnloadOneBundle("X.bndl");
  resources->UnloadOneBundle("loading_screen_ui.bnDl");
  EXPECT_FALSE(resources->HasBundles("x.bndl"));
  EXPECT_FALSE(resources->HasBundles("loading_screen_ui.bndl"));
}

TEST_F(ResourcesComponentTest, FailuresCarryTheirMessages) {
  WriteBundle(content / "config.bndl", {{"Config", "cfg"}});
  EXPECT_EQ(FailureOf([this] { resources->LoadBundle("Missing.bndl"); }), "assets bundle not found: missing.bndl");
  EXPECT_EQ(FailureOf([this] { resources->UnloadBundle("Missing.bndl"); }), "not found contentBundle: missing.bndl");
  // The logged line keeps the text and adds why: the file at fault and the reason, no stack trace.
  std::ofstream(content / "broken.bndl", std::ios::binary) << "not a zip archive";
  // The caller sees the same short text as for a missing file; the actual cause is found only in
  // the log line checked below.
  EXPECT_EQ(FailureOf([this] { resources->LoadBundle("broken.bndl"); }), "assets bundle not found: broken.bndl");
  const std::string logged = "assets bundle not found: broken.bndl: " + (content / "broken.bndl") +
                             ": cannot open the bundle: Not a zip archive";
  EXPECT_TRUE(log.Contains(OrvModel::LogSeverity::Error, logged)) << logged;
  for (const auto& line : log.Texts(OrvModel::LogSeverity::Error)) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  resources->LoadBundle("config.bndl");
  EXPECT_EQ(FailureOf([this] { resources->GetAsset("config.bndl", "Other"); }), "not found asset: config.bndl/other");
  // The failed loads above left no record and no count behind.
  EXPECT_EQ(resources->DebugString(), "config.bndl:1\n");
}

TEST_F(ResourcesComponentTest, APayloadTheEngineRefusesIsLoggedAsOneLineNamingTheBundle) {
  // Built by hand so that the archive and its index are valid and only the template payload is
  // broken. The bundle therefore opens, and the failure comes later, while its assets are loaded.
  OrvTest::WriteZip(content / "bad.bndl",
                    {{"bundle.json", R"({"format": 1, "name": "bad.bndl", "assets": [{"name": "T", "type": "template", "entry": "t.json"}]})"},
                     {"t.json", "{not json"}});
  const std::string failure = FailureOf([this] { resources->LoadBundle("bad.bndl"); });
  EXPECT_NE(failure.find("t.json"), std::string::npos) << failure;
  EXPECT_TRUE(log.Contains(OrvModel::LogSeverity::Error, "cannot load the assets of bad.bndl: " + failure));
  EXPECT_FALSE(resources->HasBundles("bad.bndl"));

  bool done = false;
  std::string asyncFailure;
  // Clears the line logged by the blocking load, so the last check proves that the awaitable load
  // writes its own.
  log.Clear();
  Observe(resources->LoadBundleAsync("bad.bndl"), &done, &asyncFailure).Detach();
  RunFramesUntil(done);
  ASSERT_TRUE(done);
  EXPECT_EQ(asyncFailure, failure);
  EXPECT_TRUE(log.Contains(OrvModel::LogSeverity::Error, "cannot load the assets of bad.bndl: " + failure));
}

TEST_F(ResourcesComponentTest, PartialDependencyLoadStaysLoaded) {
  UseManifest({{"a.bndl", {"b.bndl"}}, {"b.bndl", {}}});
  WriteBundle(content / "b.bndl", {{"b", "b"}});
  // b is loaded before a because a depends on it; when a then fails, b is not rolled back and
  // stays in use.
  EXPECT_EQ(FailureOf([this] { resources->LoadBundle("a.bndl"); }), "assets bundle not found: a.bndl");
  EXPECT_TRUE(resources->HasBundles("b.bndl"));
  EXPECT_FALSE(resources->HasBundles("a.bndl"));
}

TEST_F(ResourcesComponentTest, HostileBundleNamesAreRefusedBeforeAnyFileIsOpened) {
  // A real bundle just outside the content folder: opening it would succeed.
  const auto outside = content.Path().parent_path() / ("outside-" + content.Path().filename().string() + ".bndl");
  WriteBundle(outside.string(), {{"x", "secret"}});
  const std::string outsideName = outside.filename().string();
  // Covers climbing out directly and through a subfolder, an absolute path, a backslash, a drive
  // prefix, an embedded zero byte, a bare parent folder and an empty name. The explicit length 7
  // keeps the text after the zero byte, which a plain C string would cut off.
  const std::vector<std::string> hostile = {
      "../" + outsideName,   "sub/../../" + outsideName, outside.string(), "..\\" + outsideName,
      "C:" + outsideName,    std::string("a\0.bndl", 7), "..",             "",
  };
  for (const auto& name : hostile) {
    EXPECT_THROW(resources->LoadOneBundle(name), ArgumentException) << name;
    // LoadBundle skips empty names, as it skips empty entries of the sorted list.
    if (!name.empty()) {
      EXPECT_THROW(resources->LoadBundle(name), ArgumentException) << name;
    }
    bool done = false;
    std::string failure;
    Observe(resources->LoadOneBundleAsync(name), &done, &failure).Detach();
    // The refusal arrives without a frame being stepped, so the name is checked before a request
    // is started.
    EXPECT_TRUE(done);
    EXPECT_NE(failure.find("invalid bundle name"), std::string::npos) << failure;
  }
  // A manifest entry naming a hostile dependency refuses the whole load before opening anything.
  WriteBundle(content / "a.bndl", {{"a", "a"}});
  ResourcesComponent::BundleManifestObject = std::make_shared<Engine::BundleManifestAsset>(
      "StreamingAssets", std::vector<BundleManifestEntry>{{"a.bndl", {"../" + outsideName}}});
  EXPECT_THROW(resources->LoadBundle("a.bndl"), ArgumentException);
  EXPECT_THROW(resources->LoadBundle("a.bndl"), ArgumentException) << "a refused list is checked again, not remembered";
  // a.bndl exists and could be opened, so empty tables show that the whole dependency list was
  // checked before the first load.
  EXPECT_TRUE(resources->bundles.empty());
  EXPECT_TRUE(resources->resourceCache.empty());
  // The file lies outside the fixture's temporary folder and has to be removed by hand.
  std::filesystem::remove(outside);
}

TEST_F(ResourcesComponentTest, WritableFolderIsSearchedBeforeTheContentFolder) {
  TempDir data;
  // On this platform the writable folder is the data folder plus the product name, so both must be
  // set before the path is built.
  Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
  Engine::Host::SetDataFolder(data.Path().string());
  const std::string writable = (data.Path() / Engine::Host::productName()).string();
  WriteBundle(writable + "/ui.bndl", {{"Which", "downloaded"}});
  // The same bundle name exists in both folders with different payloads, so the text read back
  // tells which file was opened. cat.bndl exists only here and shows the fallback.
  WriteBundle(content / "ui.bndl", {{"Which", "shipped"}});
  WriteBundle(content / "cat.bndl", {{"Which", "shipped cat"}});

  resources->LoadBundle("ui.bndl");
  resources->LoadBundle("cat.bndl");
  EXPECT_EQ(TextOf(resources->GetAsset("ui.bndl", "which")), "downloaded");
  EXPECT_EQ(TextOf(resources->GetAsset("cat.bndl", "which")), "shipped cat");
}

TEST_F(ResourcesComponentTest, SceneBundleIsRegisteredWithoutAssets) {
  // The last argument marks the bundle as holding scenes; such a bundle is counted like others but
  // adds nothing to the asset cache.
  WriteBundle(content / "level.bndl", {{"Level1", "scene"}}, true);
  resources->LoadBundle("level.bndl");
  EXPECT_TRUE(resources->HasBundles("level.bndl"));
  EXPECT_TRUE(resources->resourceCache.empty());
  // An explicit refresh must skip scene bundles as well, not only the load.
  resources->UpdateResourceCache("level.bndl");
  EXPECT_TRUE(resources->resourceCache.empty());
}

TEST_F(ResourcesComponentTest, XuiComesFromBuiltInResources) {
  TempDir builtIn;
  Engine::ContentWriter writer;
  writer.AddAsset("XUI", AssetType::UiPackage, "package bytes");
  writer.WriteResourcesFolder(builtIn.Path().string());
  // No xui.bndl is written to the content folder: this one name is served from the resources root
  // instead.
  Engine::Resources::SetRoot(builtIn.Path().string());

  resources->LoadOneBundle("xui.bndl");
  resources->LoadBundle("XUI.bndl");
  // Two blocking loads still give 1, unlike ordinary bundles, where a second load adds a
  // reference.
  EXPECT_EQ(resources->bundles.at("xui.bndl")->RefCount, 1) << "a blocking load starts the count again";
  // The record has no opened bundle behind it, so code that walks the records must expect null
  // here.
  EXPECT_EQ(resources->bundles.at("xui.bndl")->Bundle, nullptr);
  EXPECT_EQ(resources->GetAsset("xui.bndl", "xui")->Name(), "XUI");
  EXPECT_EQ(log.Texts(LogSeverity::Information), (std::vector<std::string>{"加载XUI完成", "加载XUI完成"}));

  bool done = false;
  std::string failure;
  Observe(resources->LoadBundleAsync("xui.bndl"), &done, &failure).Detach();
  // Already complete with no frame stepped, because there is no bundle file to request.
  ASSERT_TRUE(done);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(resources->bundles.at("xui.bndl")->RefCount, 2) << "an awaitable load adds a reference";

  // Released, then loaded blocking: the new record sits beside the released one; releasing it
  // again replaces the released record instead of failing.
  resources->UnloadBundle("xui.bndl");
  // The count stood at 2, so only this second unload releases the record.
  resources->UnloadBundle("xui.bndl");
  ASSERT_TRUE(resources->cacheDictionary.ContainsKey("xui.bndl"));
  resources->LoadOneBundle("xui.bndl");
  EXPECT_TRUE(resources->HasBundles("xui.bndl"));
  resources->UnloadOneBundle("xui.bndl");
  // One entry, not two: the newly released record took the place of the older one under the same
  // name.
  EXPECT_EQ(ReleaseOrder(*resources), std::vector<std::string>{"xui.bndl"});
}

TEST_F(ResourcesComponentTest, AwaitableLoadCompletesThroughFrames) {
  WriteAbc();
  log.Clear();
  bool done = false;
  std::string failure;
  Observe(resources->LoadBundleAsync("A.bndl"), &done, &failure).Detach();
  // Nothing has stepped a frame yet, so the load must still be waiting.
  EXPECT_FALSE(done) << "the engine request is polled by the frame loop";
  RunFramesUntil(done);
  ASSERT_TRUE(done);
  EXPECT_EQ(failure, "");
  // The awaitable load opens bundles in the same dependency-first order as the blocking one, with
  // its own log text.
  EXPECT_EQ(InfoLines(), (std::vector<std::string>{"异步加载完成：c.bndl", "异步加载完成：b.bndl", "异步加载完成：a.bndl"}));
  EXPECT_EQ(resources->DebugString(), "StreamingAssets:1\na.bndl:1\nb.bndl:1\nc.bndl:1\n");
  EXPECT_EQ(TextOf(resources->GetAsset("a.bndl", "a")), "a");

  // In use and released bundles are taken without a new request.
  resources->UnloadBundle("c.bndl");
  done = false;
  Observe(resources->LoadBundleAsync("a.bndl"), &done, &failure).Detach();
  // a and b gain a reference and c is revived with one. No file has to be requested, so the task
  // ends before a frame runs.
  EXPECT_TRUE(done);
  EXPECT_EQ(resources->DebugString(), "StreamingAssets:1\na.bndl:2\nb.bndl:2\nc.bndl:1\n");
}

TEST_F(ResourcesComponentTest, OverlappingAwaitableLoadsCountBothReferences) {
  WriteBundle(content / "a.bndl", {{"a", "a"}});
  bool first = false;
  bool second = false;
  std::string failure;
  Observe(resources->LoadOneBundleAsync("a.bndl"), &first, &failure).Detach();
  // Started before the first load has finished, so at this point neither call can find the bundle
  // in use.
  Observe(resources->LoadOneBundleAsync("a.bndl"), &second, &failure).Detach();
  RunFramesUntil(first);
  RunFramesUntil(second);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(resources->DebugString(), "a.bndl:2\n");
  // Both calls count, but only one logs a completed load, so a single bundle is kept.
  EXPECT_EQ(InfoLines(), std::vector<std::string>{"异步加载完成：a.bndl"});
  const auto asset = resources->GetAsset("a.bndl", "a");
  // An asset cached from the bundle that was not kept would be unloaded by now.
  EXPECT_TRUE(asset->IsLoaded()) << "the cached asset belongs to the kept bundle";
  resources->UnloadBundle("a.bndl");
  resources->UnloadBundle("a.bndl");
  // Two loads need two unloads, and the bundle ends up in the released list once.
  EXPECT_EQ(ReleaseOrder(*resources), std::vector<std::string>{"a.bndl"});
}

TEST_F(ResourcesComponentTest, DisposalDuringAnAwaitableLoadClosesTheLateBundle) {
  WriteBundle(content / "a.bndl", {{"a", "a"}});
  bool done = false;
  std::string failure;
  Observe(resources->LoadOneBundleAsync("a.bndl"), &done, &failure).Detach();
  // The request is still open here; its bundle arrives in a later frame, when there is no longer a
  // component to register it with.
  resources->Dispose();
  RunFramesUntil(done);
  ASSERT_TRUE(done);
  // The awaiting caller gets a failure, not a silent success without a bundle.
  EXPECT_EQ(failure, "ResourcesComponent was disposed while loading a.bndl");
  EXPECT_TRUE(resources->bundles.empty());
  EXPECT_TRUE(resources->resourceCache.empty());
}

TEST_F(ResourcesComponentTest, AwaitableLoadOfAMissingBundleFails) {
  bool done = false;
  std::string failure;
  Observe(resources->LoadBundleAsync("Missing.bndl"), &done, &failure).Detach();
  RunFramesUntil(done);
  ASSERT_TRUE(done);
  EXPECT_EQ(failure, "assets bundle not found: missing.bndl");
  EXPECT_TRUE(resources->bundles.empty());
}

TEST_F(ResourcesComponentTest, UpdateResourceCacheRefillsEntries) {
  WriteBundle(content / "config.bndl", {{"Config", "cfg"}, {"Other", "o"}});
  resources->LoadBundle("config.bndl");
  // Empties only the asset cache; the bundle stays open and in use, so it can supply the entries
  // again.
  resources->resourceCache.clear();
  resources->UpdateResourceCache("Config.bndl");
  EXPECT_EQ(TextOf(resources->GetAsset("config.bndl", "config")), "cfg");
  EXPECT_EQ(TextOf(resources->GetAsset("config.bndl", "other")), "o");
  resources->UpdateResourceCache("absent.bndl");  // not in use: nothing happens
  // Still config and other: a name that is not in use neither fails nor adds entries.
  EXPECT_EQ(resources->resourceCache.size(), 2u);
}

TEST_F(ResourcesComponentTest, DisposalClosesInUseAndReleasedBundles) {
  // Adding the component in SetUp already set the static instance.
  EXPECT_EQ(ResourcesComponent::Instance, resources);
  WriteBundle(content / "a.bndl", {{"a", "a"}});
  WriteBundle(content / "b.bndl", {{"b", "b"}});
  resources->LoadBundle("a.bndl");
  resources->LoadBundle("b.bndl");
  resources->UnloadBundle("b.bndl");
  // These copies keep the bundles alive past Dispose, so IsOpen can still be asked once the tables
  // are empty.
  auto inUse = resources->bundles.at("a.bndl")->Bundle;
  auto released = resources->cacheDictionary["b.bndl"]->Bundle;
  auto asset = resources->GetAsset("a.bndl", "a");

  resources->Dispose();
  // Disposal closes bundles whatever their reference count; a still had one reference here.
  EXPECT_FALSE(inUse->IsOpen());
  EXPECT_FALSE(released->IsOpen());
  EXPECT_FALSE(asset->IsLoaded());
  EXPECT_TRUE(resources->bundles.empty());
  EXPECT_EQ(resources->cacheDictionary.Count(), 0);
  EXPECT_TRUE(resources->resourceCache.empty());
  EXPECT_EQ(ResourcesComponent::Instance, nullptr);
  resources->Dispose();  // a second disposal does nothing
}

}  // namespace
