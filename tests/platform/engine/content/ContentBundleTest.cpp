/*
 * Exercises content bundles from writing to unloading, and the refusal of archives that break the
 * format's rules. Tests of normal use build a bundle with ContentWriter, open it from a file or
 * from memory, and compare the assets handed out, their identity and their lifetime after Unload.
 * Tests of refusal write a zip through the OrvTest helpers, often patch header fields in its
 * bytes, and match parts of the error text. Faults in the directory or index must show when the
 * bundle opens, as a null result with an error string, whereas faults in a payload must show as a
 * ContentError when the asset is loaded.
 */
#include "platform/engine/content/ContentBundle.h"

#include "platform/engine/content/AnimatorControllerAsset.h"
#include "platform/engine/content/AudioClip.h"
#include "platform/engine/content/BundleManifestAsset.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentLimits.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/scene/SceneObjectTemplate.h"
#include "platform/engine/content/SkeletonData.h"
#include "platform/engine/content/TextAsset.h"
#include "platform/engine/content/UiPackageAsset.h"
#include "platform/ContentFixtures.h"

#include <gtest/gtest.h>

using namespace Engine;
using OrvTest::TempDir;
using OrvTest::ZipEntries;

namespace {

// The field refers to the asset "Item" by name, and EveryType puts an asset of that name in the
// same bundle, so the template's resolver has something to find.
constexpr const char* kTemplate =
    R"({"name": "Config", "components": [{"type": "ReferenceCollector", "fields": {"data": [{"key": "Item", "asset": "Item"}]}}]})";

// One asset of every type, as content authors would ship them.
ContentWriter EveryType(EntryCompression compression) {
  // The order of the calls below is the order in which names and loaded assets are expected back.
  // Adding an asset here changes the expected name list and each count of 7 in the tests.
  ContentWriter writer("sample.bndl");
  writer.SetDefaultCompression(compression);
  writer.AddAsset("Item", AssetType::Text, "Id,Name\n1,猫\n");
  writer.AddAsset("Config", AssetType::Template, kTemplate);
  writer.AddAudioClip("Click", AudioClipInfo{0.25f, 2, 22050}, std::string("\x01\x02\x03", 3));
  writer.AddAsset("Cat", AssetType::AnimatorController,
                  R"({"parameters": [{"name": "Run", "type": "trigger"}], "clips": [{"name": "Run", "length": 0.5}]})");
  // The explicit length of 5 keeps the leading zero byte; a string built from the pointer alone
  // would end there and be empty.
  writer.AddSkeletonData("CatSkeleton", std::string("\0skel", 5), "CatAtlas");
  writer.AddAsset("Manifest", AssetType::BundleManifest, R"({"bundles": [{"name": "a.bndl"}]})");
  writer.AddAsset("Main_fui", AssetType::UiPackage, "{\"package\":1}");
  return writer;
}

// Runs each of its tests once per compression method, since the content read back must not depend
// on how the entries were packed.
class ContentBundleTest : public ::testing::TestWithParam<EntryCompression> {
 protected:
  std::shared_ptr<ContentBundle> Open(const ContentWriter& writer) {
    writer.WriteBundle(dir / "sample.bndl");
    std::string error;
    auto bundle = ContentBundle::LoadFromFile(dir / "sample.bndl", &error);
    // ASSERT_NE cannot be used in a function that returns a value, so a failed open is recorded
    // here and each caller has to stop on null itself.
    EXPECT_NE(bundle, nullptr) << error;
    return bundle;
  }

  // A member rather than a local of Open, so that the directory lives as long as the test that
  // uses the bundle.
  TempDir dir;
};

TEST_P(ContentBundleTest, EveryAssetTypeReadsBackAsWritten) {
  auto bundle = Open(EveryType(GetParam()));
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->Name(), "sample.bndl");
  EXPECT_FALSE(bundle->HoldsScenes());
  EXPECT_EQ(bundle->GetAllAssetNames(),
            (std::vector<std::string>{"Item", "Config", "Click", "Cat", "CatSkeleton", "Manifest", "Main_fui"}));

  EXPECT_EQ(bundle->LoadAsset<TextAsset>("Item")->text(), "Id,Name\n1,猫\n");
  auto tmpl = bundle->LoadAsset<SceneObjectTemplate>("Config");
  ASSERT_NE(tmpl, nullptr);
  EXPECT_EQ(tmpl->Root().components.at(0).type, "ReferenceCollector");
  auto clip = bundle->LoadAsset<AudioClip>("Click");
  ASSERT_NE(clip, nullptr);
  EXPECT_FLOAT_EQ(clip->length(), 0.25f);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 22050);
  EXPECT_EQ(clip->data().size(), 3u);
  auto animator = bundle->LoadAsset<AnimatorControllerAsset>("Cat");
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(animator->parameters().at(0).type, AnimatorParameterType::Trigger);
  auto skeleton = bundle->LoadAsset<SkeletonData>("CatSkeleton");
  ASSERT_NE(skeleton, nullptr);
  // A size of 5 shows that the leading zero byte came through both writing and reading.
  EXPECT_EQ(skeleton->bytes().size(), 5u);
  EXPECT_EQ(skeleton->atlasName(), "CatAtlas");
  EXPECT_EQ(bundle->LoadAsset<BundleManifestAsset>("Manifest")->AllBundles(), std::vector<std::string>{"a.bndl"});
  EXPECT_EQ(bundle->LoadAsset<UiPackageAsset>("Main_fui")->text(), "{\"package\":1}");

  // The flag has to match the requested method for each asset, so even a payload as short as
  // {"package":1} is deflated when that is asked for.
  for (const auto& info : bundle->GetAssetInfos()) EXPECT_EQ(info.deflated, GetParam() == EntryCompression::Deflate);
}

TEST_P(ContentBundleTest, LoadingAgainGivesTheSameObjectAndUnknownNamesGiveNull) {
  auto bundle = Open(EveryType(GetParam()));
  ASSERT_NE(bundle, nullptr);
  auto all = bundle->LoadAllAssets();
  ASSERT_EQ(all.size(), 7u);
  // Comparing shared pointers compares addresses, so this proves that the same object is handed
  // out again and not an equal copy.
  EXPECT_EQ(all[0], bundle->LoadAsset("Item"));
  EXPECT_EQ(all[1]->Name(), "Config");
  EXPECT_EQ(bundle->LoadAsset("item"), nullptr);  // names are exact
  EXPECT_EQ(bundle->LoadAsset("Missing"), nullptr);
  // The asset exists but is text: the typed overload answers a mismatch with null, just as it does
  // a missing name, and does not throw.
  EXPECT_EQ(bundle->LoadAsset<AudioClip>("Item"), nullptr);  // wrong type
}

INSTANTIATE_TEST_SUITE_P(Compression, ContentBundleTest,
                         ::testing::Values(EntryCompression::Deflate, EntryCompression::Store));

TEST(ContentBundle, UnloadWithObjectsUnloadsEveryProducedAssetAndIsIdempotent) {
  TempDir dir;
  EveryType(EntryCompression::Deflate).WriteBundle(dir / "a.bndl");
  auto bundle = ContentBundle::LoadFromFile(dir / "a.bndl");
  ASSERT_NE(bundle, nullptr);
  auto text = bundle->LoadAsset<TextAsset>("Item");
  auto tmpl = bundle->LoadAsset<SceneObjectTemplate>("Config");
  // text and tmpl are still held by the test, so the objects themselves stay alive; passing true
  // empties them in place.
  bundle->Unload(true);
  bundle->Unload(true);
  EXPECT_FALSE(bundle->IsOpen());
  EXPECT_FALSE(text->IsLoaded());
  EXPECT_TRUE(text->text().empty());
  EXPECT_FALSE(tmpl->IsLoaded());
  // A closed bundle answers lookups with null or an empty list instead of throwing.
  EXPECT_EQ(bundle->LoadAsset("Item"), nullptr);
  EXPECT_TRUE(bundle->LoadAllAssets().empty());
}

TEST(ContentBundle, UnloadWithoutObjectsKeepsHandedOutAssets) {
  TempDir dir;
  EveryType(EntryCompression::Deflate).WriteBundle(dir / "a.bndl");
  auto bundle = ContentBundle::LoadFromFile(dir / "a.bndl");
  ASSERT_NE(bundle, nullptr);
  auto text = bundle->LoadAsset<TextAsset>("Item");
  // Passing false closes the bundle alone: assets handed out earlier keep their content, but no
  // further lookup succeeds.
  bundle->Unload(false);
  EXPECT_TRUE(text->IsLoaded());
  EXPECT_EQ(text->text(), "Id,Name\n1,猫\n");
  EXPECT_EQ(bundle->LoadAsset("Item"), nullptr);
}

// Small stored text assets view the bundle's bytes in place: a view handed out must outlive the
// bundle, whichever way it was opened and closed (run under the address sanitizer).
TEST(ContentBundle, TextViewsOutliveTheBundleThatGaveThem) {
  TempDir dir;
  ContentWriter writer("many.bndl");
  writer.SetDefaultCompression(EntryCompression::Store);
  std::vector<std::string> payloads;
  for (int i = 0; i < 64; ++i) {
    payloads.push_back("line " + std::to_string(i) + std::string(static_cast<size_t>(i * 13), 'x'));
    writer.AddAsset("t" + std::to_string(i), AssetType::Text, payloads.back());
  }
  writer.WriteBundle(dir / "many.bndl");
  // The two loops give four combinations: opened from a file or from memory, and with or without
  // all the assets loaded first.
  for (const bool fromMemory : {false, true}) {
    for (const bool loadAll : {false, true}) {
      SCOPED_TRACE(std::string(fromMemory ? "memory" : "file") + (loadAll ? ", all loaded" : ", one loaded"));
      // The string from ReadFile is a temporary here, so after this statement the test itself
      // keeps no copy of the archive's bytes.
      auto bundle = fromMemory ? ContentBundle::LoadFromMemory(OrvTest::ReadFile(dir / "many.bndl"), "many.bndl")
                               : ContentBundle::LoadFromFile(dir / "many.bndl");
      ASSERT_NE(bundle, nullptr);
      if (loadAll) {
        EXPECT_EQ(bundle->LoadAllAssets().size(), payloads.size());
      }
      auto first = bundle->LoadAsset<TextAsset>("t0");
      auto last = bundle->LoadAsset<TextAsset>("t63");
      ASSERT_NE(first, nullptr);
      ASSERT_NE(last, nullptr);
      bundle->Unload(false);
      // Drops the test's last reference to the bundle. From here on, the assets alone must keep
      // alive whatever their text points into.
      bundle.reset();
      EXPECT_EQ(first->text(), payloads.front());
      EXPECT_EQ(last->text(), payloads.back());
      // The two assets may share storage, so releasing one must leave the other's text intact.
      first.reset();
      EXPECT_EQ(last->text(), payloads.back());
      const auto bytes = last->bytes();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), payloads.back());
      // Unloading a single asset has to work even though its bundle is long gone.
      last->Unload();
      EXPECT_TRUE(last->text().empty());
    }
  }
}

TEST(ContentBundle, TemplateResolvesNamesInItsBundleWithoutKeepingItOpen) {
  TempDir dir;
  EveryType(EntryCompression::Deflate).WriteBundle(dir / "a.bndl");
  auto bundle = ContentBundle::LoadFromFile(dir / "a.bndl");
  ASSERT_NE(bundle, nullptr);
  auto tmpl = bundle->LoadAsset<SceneObjectTemplate>("Config");
  ASSERT_TRUE(tmpl->resolver);
  // The resolver goes through the bundle's own lookup, so it returns the very object that
  // LoadAsset returns.
  EXPECT_EQ(tmpl->resolver("Item"), bundle->LoadAsset("Item"));
  EXPECT_EQ(tmpl->resolver("Nothing"), nullptr);

  // A weak pointer watches the bundle without keeping it alive. If the template's resolver held a
  // shared pointer, the bundle would survive the reset and expired() would be false.
  std::weak_ptr<ContentBundle> weak = bundle;
  bundle.reset();
  EXPECT_TRUE(weak.expired());
  // With the bundle gone, the resolver has to answer null, even for a name that it found before.
  EXPECT_EQ(tmpl->resolver("Item"), nullptr);
}

TEST(ContentBundle, SceneBundleHandsOutNoAssets) {
  TempDir dir;
  ContentWriter writer("level.bndl");
  writer.SetHoldsScenes(true);
  writer.AddAsset("Level1", AssetType::Text, "scene");
  writer.WriteBundle(dir / "level.bndl");
  auto bundle = ContentBundle::LoadFromFile(dir / "level.bndl");
  ASSERT_NE(bundle, nullptr);
  EXPECT_TRUE(bundle->HoldsScenes());
  // The names stay listed in a scene bundle; it is loading them that gives nothing.
  EXPECT_EQ(bundle->GetAllAssetNames(), std::vector<std::string>{"Level1"});
  EXPECT_TRUE(bundle->LoadAllAssets().empty());
  EXPECT_EQ(bundle->LoadAsset("Level1"), nullptr);
}

TEST(ContentBundle, OpensFromMemoryLikeFromAFile) {
  TempDir dir;
  EveryType(EntryCompression::Deflate).WriteBundle(dir / "a.bndl");
  // The second argument stands in for the file name; the limit tests below find it at the start of
  // their error texts.
  auto bundle = ContentBundle::LoadFromMemory(OrvTest::ReadFile(dir / "a.bndl"), "memory.bndl");
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadAllAssets().size(), 7u);
}

TEST(ContentBundle, AsyncOpenAndLoadCompleteWithTheResult) {
  TempDir dir;
  EveryType(EntryCompression::Deflate).WriteBundle(dir / "a.bndl");
  auto open = ContentBundle::LoadFromFileAsync(dir / "a.bndl");
  open->Wait();
  ASSERT_TRUE(open->isDone());
  // An empty error string is the sign of success, for opening and for loading alike.
  EXPECT_EQ(open->error(), "");
  auto bundle = open->bundle();
  ASSERT_NE(bundle, nullptr);

  auto load = bundle->LoadAllAssetsAsync();
  while (!load->isDone()) std::this_thread::yield();  // as a frame loop polls
  // Nothing has called Wait on this operation: once isDone() turns true, the error and the assets
  // must be ready to read.
  EXPECT_EQ(load->error(), "");
  auto all = load->allAssets();
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0], bundle->LoadAsset("Item"));
}

TEST(ContentBundle, LookupsDuringAnAsyncLoadGetTheSameObjects) {
  TempDir dir;
  ContentWriter writer("many.bndl");
  // The number of assets gives the background load time to overlap with the lookups below. How far
  // they overlap depends on scheduling, but the assertions must hold in each case.
  for (int i = 0; i < 500; ++i) writer.AddAsset("t" + std::to_string(i), AssetType::Text, std::string(200, 'x'));
  writer.WriteBundle(dir / "many.bndl");
  auto bundle = ContentBundle::LoadFromFile(dir / "many.bndl");
  ASSERT_NE(bundle, nullptr);
  auto load = bundle->LoadAllAssetsAsync();
  std::vector<std::shared_ptr<Asset>> seen;
  // Counting down asks first for the assets that come last in the bundle, so the lookups run
  // against the order of the list.
  for (int i = 499; i >= 0; --i) seen.push_back(bundle->LoadAsset("t" + std::to_string(i)));
  load->Wait();
  const auto all = load->allAssets();
  ASSERT_EQ(all.size(), 500u);
  // seen was filled from 499 down to 0, so its index is mirrored: t0 sits at seen[499] and t499 at
  // seen[0].
  for (int i = 0; i < 500; ++i) EXPECT_EQ(seen[499 - i], all[i]) << i;
}

TEST(ContentBundle, AsyncFailuresCarryTheReason) {
  TempDir dir;
  auto open = ContentBundle::LoadFromFileAsync(dir / "missing.bndl");
  // A missing file still yields an operation to wait on; the failure shows only in its result and
  // its error text.
  open->Wait();
  EXPECT_EQ(open->bundle(), nullptr);
  EXPECT_NE(open->error().find("missing.bndl"), std::string::npos) << open->error();

  ContentWriter writer("bad.bndl");
  // A sound asset stands before the broken one to show that a single failure empties the whole
  // result, not just its own place.
  writer.AddAsset("Good", AssetType::Text, "x");
  writer.AddAsset("Broken", AssetType::Template, R"({"name": 5})");
  writer.WriteBundle(dir / "bad.bndl");
  auto bundle = ContentBundle::LoadFromFile(dir / "bad.bndl");
  ASSERT_NE(bundle, nullptr);
  auto load = bundle->LoadAllAssetsAsync();
  load->Wait();
  EXPECT_TRUE(load->allAssets().empty());
  // The text leads from the asset's name through its archive entry to the JSON path inside that
  // entry, so an author can find the wrong value.
  EXPECT_NE(load->error().find("asset \"Broken\" (entry \"assets/Broken\"): $.name: expected a string"), std::string::npos)
      << load->error();
}

// ---- hostile archives -------------------------------------------------------------------

std::string Index(const std::string& assets, const std::string& extra = "") {
  // Builds the index text by joining strings. assets holds objects separated by commas, without
  // the brackets, and extra must start with its own comma: passing , "asets": [] puts that key
  // between "name" and "assets".
  return R"({"format": 1, "name": "x.bndl")" + extra + R"(, "assets": [)" + assets + "]}";
}

// One archive that must be refused on opening. The label also becomes part of the test's name, so
// it has to be unique and made of letters, digits or underscores.
struct MalformedCase {
  const char* label;
  ZipEntries entries;
  const char* expected;  // part of the error text
};

// GoogleTest finds this function by argument lookup, so it must stay in the namespace of
// MalformedCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.label; }

class MalformedArchive : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedArchive, IsRefusedWithAReasonNamingFileAndEntry) {
  TempDir dir;
  const std::string path = dir / "x.bndl";
  OrvTest::WriteZip(path, GetParam().entries);
  std::string error;
  EXPECT_EQ(ContentBundle::LoadFromFile(path, &error), nullptr);
  // The error must carry the full path as passed in, not just the file name.
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

// Names the entry a.txt, so an archive that uses this text needs an entry of that name, except
// where its absence is the case under test.
const std::string kText = R"({"name": "a", "type": "text", "entry": "a.txt"})";

// The cases with a malformed entry path leave out the payload on purpose: the expected reason is
// the form of the path, which shows that the path is checked before the entry is looked up.
// MissingPayload has a well-formed path and so gets as far as the lookup.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedArchive,
    ::testing::Values(
        MalformedCase{"NoIndex", {{"a.txt", "x"}}, "missing the index entry \"bundle.json\""},
        MalformedCase{"IndexNotJson", {{"bundle.json", "{nope"}}, "bundle.json: invalid JSON"},
        MalformedCase{"IndexNotObject", {{"bundle.json", "[]"}}, "bundle.json: $: expected an object"},
        MalformedCase{"NoFormat", {{"bundle.json", R"({"name": "x", "assets": []})"}}, "missing \"format\""},
        MalformedCase{"LaterFormat", {{"bundle.json", R"({"format": 2, "name": "x", "assets": []})"}}, "$.format: unsupported"},
        MalformedCase{"NoName", {{"bundle.json", R"({"format": 1, "assets": []})"}}, "missing \"name\""},
        MalformedCase{"AssetsNotArray", {{"bundle.json", R"({"format": 1, "name": "x", "assets": {}})"}}, "$.assets: expected an array"},
        MalformedCase{"UnknownKey", {{"bundle.json", Index("", R"(, "asets": [])")}}, "unknown key \"asets\""},
        MalformedCase{"UnknownType", {{"bundle.json", Index(R"({"name": "a", "type": "video", "entry": "a.txt"})")}, {"a.txt", "x"}},
                      "$.assets[0].type: unknown asset type \"video\""},
        MalformedCase{"NameNotString", {{"bundle.json", Index(R"({"name": 3, "type": "text", "entry": "a.txt"})")}, {"a.txt", "x"}},
                      "$.assets[0].name: expected a string"},
        MalformedCase{"NameWithSlash", {{"bundle.json", Index(R"({"name": "a/b", "type": "text", "entry": "a.txt"})")}, {"a.txt", "x"}},
                      "$.assets[0].name"},
        MalformedCase{"DuplicateName", {{"bundle.json", Index(kText + "," + kText)}, {"a.txt", "x"}},
                      "$.assets[1].name: duplicate asset name \"a\""},
        MalformedCase{"AbsoluteEntry", {{"bundle.json", Index(R"({"name": "a", "type": "text", "entry": "/etc/passwd"})")}},
                      "$.assets[0].entry: the entry path is absolute"},
        MalformedCase{"DotDotEntry", {{"bundle.json", Index(R"({"name": "a", "type": "text", "entry": "assets/../../a.txt"})")}},
                      "\"..\" segment"},
        MalformedCase{"BackslashEntry", {{"bundle.json", Index(R"({"name": "a", "type": "text", "entry": "assets\\a.txt"})")}},
                      "backslash"},
        MalformedCase{"NulEntry", {{"bundle.json", Index(R"({"name": "a", "type": "text", "entry": "a.txt\u0000.png"})")}},
                      "NUL character"},
        MalformedCase{"EmptySegment", {{"bundle.json", Index(R"({"name": "a", "type": "text", "entry": "assets//a.txt"})")}},
                      "empty segment"},
        MalformedCase{"MissingPayload", {{"bundle.json", Index(kText)}},
                      "asset \"a\" names the missing entry \"a.txt\""}),
    [](const auto& info) { return std::string(info.param.label); });

// Writes a valid archive with a deflated, compressible payload and returns its bytes.
std::string ArchiveBytes(const TempDir& dir, const std::string& payload, bool store = false) {
  // The name is fixed, so each call overwrites the archive of the one before; callers work on the
  // returned bytes. With store set, the payload stands in those bytes unchanged and can be found
  // by searching.
  const std::string path = dir / "src.bndl";
  OrvTest::WriteZip(path, {{"bundle.json", Index(kText)}, {"a.txt", payload}}, store);
  return OrvTest::ReadFile(path);
}

TEST(ContentBundleLimits, HeaderTamperingIsRefused) {
  TempDir dir;
  struct Case {
    const char* label;
    OrvTest::ZipPatch patch;
    const char* expected;
  };
  // The sizes are claims in the header, since the real payload has 1000 bytes: 300u << 20 is
  // 314572800, above the entry limit of 268435456. In the zip format, bit 0 of the flags marks an
  // encrypted entry.
  const Case cases[] = {
      {"size over the entry limit", OrvTest::ZipPatch::Size(300u << 20), "declared size 314572800 exceeds the limit of 268435456 bytes"},
      {"unknown compression method", OrvTest::ZipPatch::Method(6), "compression method 6 is not supported"},
      {"encrypted", OrvTest::ZipPatch::Flags(1), "encrypted entries are not supported"},
  };
  for (const auto& c : cases) {
    // PatchZipEntry changes the string it is given, so each case starts from a fresh archive and
    // carries one change only.
    std::string bytes = ArchiveBytes(dir, std::string(1000, 'a'));
    ASSERT_TRUE(OrvTest::PatchZipEntry(bytes, "a.txt", c.patch)) << c.label;
    std::string error;
    EXPECT_EQ(ContentBundle::LoadFromMemory(bytes, "t.bndl", &error), nullptr) << c.label;
    EXPECT_NE(error.find("t.bndl: entry \"a.txt\""), std::string::npos) << c.label << ": " << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.label << ": " << error;
  }
}

TEST(ContentBundleLimits, EntriesThatAddUpPastTheBundleLimitAreRefused) {
  TempDir dir;
  // The index names no assets at all, so the total must count each entry of the archive and not
  // just those that assets refer to.
  ZipEntries entries{{"bundle.json", Index("")}};
  for (int i = 0; i < 5; ++i) entries.emplace_back("big" + std::to_string(i), "x");
  OrvTest::WriteZip(dir / "src.bndl", entries);
  std::string bytes = OrvTest::ReadFile(dir / "src.bndl");
  // Each claim of 250 MiB stays below the limit of 256 MiB for one entry, so only the sum can
  // fail: two entries make 500 MiB, and the third passes 512 MiB.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(OrvTest::PatchZipEntry(bytes, "big" + std::to_string(i), OrvTest::ZipPatch::Size(250u << 20)));
  std::string error;
  EXPECT_EQ(ContentBundle::LoadFromMemory(bytes, "t.bndl", &error), nullptr);
  EXPECT_NE(error.find("add up to more than the limit of 536870912 bytes"), std::string::npos) << error;
}

TEST(ContentBundleLimits, TheLimitOfTheExpandedSizeIsASetting) {
  TempDir dir;
  OrvTest::WriteZip(dir / "src.bndl", {{"bundle.json", Index(kText)}, {"a.txt", std::string(1500, 'a')}});
  const std::string bytes = OrvTest::ReadFile(dir / "src.bndl");
  EXPECT_EQ(ContentBundle::MaxExpandedSize(), ContentLimits::kMaxBundleSize);
  // The setting is shared by the whole process, so it must be put back before the test ends, or
  // later tests would open their bundles under it. The checks up to that point are EXPECT, since a
  // failed ASSERT would return before the reset.
  ContentBundle::SetMaxExpandedSize(1000);
  std::string error;
  EXPECT_EQ(ContentBundle::LoadFromMemory(bytes, "t.bndl", &error), nullptr);
  // The index alone stays well under 1000 bytes; adding the 1500 of a.txt passes the limit, which
  // is why that entry is named.
  EXPECT_NE(error.find("add up to more than the limit of 1000 bytes (at entry \"a.txt\")"), std::string::npos) << error;
  ContentBundle::SetMaxExpandedSize(ContentLimits::kMaxBundleSize);
  EXPECT_NE(ContentBundle::LoadFromMemory(bytes, "t.bndl", &error), nullptr) << error;
}

TEST(ContentBundleLimits, EntriesThatShareBytesOfTheArchiveAreRefused) {
  TempDir dir;
  // One deflated stream declared as four entries (each would inflate to the full payload).
  const std::string payload(200'000, 'z');
  // Only a.txt and b.txt belong to assets. c.txt and d.txt are extra entries, and the overlap
  // check has to cover them too.
  ZipEntries entries{{"bundle.json", Index(R"({"name": "a", "type": "text", "entry": "a.txt"}, {"name": "b", "type": "text", "entry": "b.txt"})")}};
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) entries.emplace_back(name, payload);
  OrvTest::WriteZip(dir / "src.bndl", entries);
  const std::string intact = OrvTest::ReadFile(dir / "src.bndl");
  std::string error;
  // The unpatched archive must open, which shows that the extra entries are allowed and that the
  // refusals below come from the patches.
  ASSERT_NE(ContentBundle::LoadFromMemory(intact, "t.bndl", &error), nullptr) << error;

  std::string shared = intact;
  // All three entries now point at the data of a.txt; the error names one pair, a.txt and b.txt.
  for (const char* name : {"b.txt", "c.txt", "d.txt"}) ASSERT_TRUE(OrvTest::PatchZipEntry(shared, name, OrvTest::ZipPatch::SharesWith("a.txt")));
  EXPECT_EQ(ContentBundle::LoadFromMemory(shared, "t.bndl", &error), nullptr);
  EXPECT_NE(error.find("t.bndl: entries \"a.txt\" and \"b.txt\" overlap in the archive"), std::string::npos) << error;
  // The same from a file.
  OrvTest::WriteFile(dir / "shared.bndl", shared);
  EXPECT_EQ(ContentBundle::LoadFromFile(dir / "shared.bndl", &error), nullptr);
  EXPECT_NE(error.find("overlap in the archive"), std::string::npos) << error;

  // An entry whose data would run on into the next one's bytes.
  std::string longer = intact;
  const size_t header = OrvTest::DirectoryHeaderOf(longer, "b.txt");
  // Offset 20 of a zip directory header holds the compressed size. Adding 40 bytes carries b.txt
  // into the local header of c.txt, which takes at least 30 bytes, while the other fields stay as
  // they were.
  OrvTest::Put32(longer, header + 20, OrvTest::Get32(longer, header + 20) + 40);
  EXPECT_EQ(ContentBundle::LoadFromMemory(longer, "t.bndl", &error), nullptr);
  EXPECT_NE(error.find("entries \"b.txt\" and \"c.txt\" overlap"), std::string::npos) << error;

  // A second end record that could be taken for the archive's own.
  const size_t end = intact.rfind(std::string("PK\x05\x06", 4));
  // An end record without a comment is 22 bytes long, so this appends a full copy and the archive
  // ends in two valid records.
  const std::string twoEnds = intact + intact.substr(end, 22);
  EXPECT_EQ(ContentBundle::LoadFromMemory(twoEnds, "t.bndl", &error), nullptr);
  EXPECT_EQ(error, "t.bndl: more than one end record of a zip archive");
}

TEST(ContentBundleLimits, DuplicateEntryNamesAreRefused) {
  TempDir dir;
  OrvTest::WriteZip(dir / "src.bndl", {{"bundle.json", Index(kText)}, {"a.txt", "x"}, {"b.txt", "y"}});
  std::string bytes = OrvTest::ReadFile(dir / "src.bndl");
  // Both names have five characters, so the new name fits in place and no offset in the archive
  // moves.
  ASSERT_TRUE(OrvTest::PatchZipEntry(bytes, "b.txt", OrvTest::ZipPatch::Name("a.txt")));
  std::string error;
  EXPECT_EQ(ContentBundle::LoadFromMemory(bytes, "t.bndl", &error), nullptr);
  EXPECT_NE(error.find("two entries are named \"a.txt\""), std::string::npos) << error;
}

TEST(ContentBundleLimits, PayloadThatInflatesPastItsDeclaredSizeIsRefused) {
  TempDir dir;
  // 1 MiB of zeros deflates to about 1 KiB; the header then claims only 100 bytes.
  std::string bytes = ArchiveBytes(dir, std::string(1 << 20, '\0'));
  ASSERT_TRUE(OrvTest::PatchZipEntry(bytes, "a.txt", OrvTest::ZipPatch::Size(100)));
  auto bundle = ContentBundle::LoadFromMemory(bytes, "bomb.bndl");
  // Opening compares the declared sizes with the limits only. That the stream holds more than it
  // declares comes to light when the entry is inflated.
  ASSERT_NE(bundle, nullptr);  // the directory itself is plausible
  try {
    bundle->LoadAsset("a");
    FAIL() << "an over-long payload was accepted";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("bomb.bndl: entry \"a.txt\": holds more than its declared 100 bytes"),
              std::string::npos)
        << e.what();
  }
}

TEST(ContentBundleLimits, PayloadShorterThanDeclaredIsRefused) {
  TempDir dir;
  std::string bytes = ArchiveBytes(dir, std::string(1000, 'a'));
  // The reverse case: the stream ends properly after 1000 bytes, and the gap to the declared 5000
  // must be an error instead of being filled or ignored.
  ASSERT_TRUE(OrvTest::PatchZipEntry(bytes, "a.txt", OrvTest::ZipPatch::Size(5000)));
  auto bundle = ContentBundle::LoadFromMemory(bytes, "short.bndl");
  ASSERT_NE(bundle, nullptr);
  try {
    bundle->LoadAsset("a");
    FAIL() << "a short payload was accepted";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("ends after 1000 of its declared 5000 bytes"), std::string::npos) << e.what();
  }
}

TEST(ContentBundleLimits, DamagedPayloadBytesAreRefused) {
  TempDir dir;
  std::string bytes = ArchiveBytes(dir, std::string(4000, 'z'), /*store=*/true);
  // The payload is stored, so its run of 4000 letters appears literally in the archive and gives
  // the position to damage.
  const size_t at = bytes.find(std::string(4000, 'z'));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 2000] = 'y';  // same size, wrong checksum
  auto bundle = ContentBundle::LoadFromMemory(bytes, "crc.bndl");
  ASSERT_NE(bundle, nullptr);
  EXPECT_THROW(bundle->LoadAsset("a"), ContentError);
}

TEST(ContentBundleLimits, FilesThatAreNoArchiveAreRefused) {
  TempDir dir;
  EveryType(EntryCompression::Deflate).WriteBundle(dir / "good.bndl");
  const std::string good = OrvTest::ReadFile(dir / "good.bndl");
  // The last two cases are cut from a valid bundle. Losing even a single byte leaves the end
  // record incomplete, and that record is what locates the directory of a zip archive.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "hello, this is not a zip archive at all"},
      {"zip signature only", std::string("PK\x03\x04", 4) + std::string(100, '\0')},
      {"first half", good.substr(0, good.size() / 2)},
      {"last byte cut", good.substr(0, good.size() - 1)},
  };
  for (const auto& [label, bytes] : cases) {
    OrvTest::WriteFile(dir / "bad.bndl", bytes);
    std::string error;
    EXPECT_EQ(ContentBundle::LoadFromFile(dir / "bad.bndl", &error), nullptr) << label;
    EXPECT_NE(error.find("bad.bndl"), std::string::npos) << label << ": " << error;
  }
  std::string error;
  EXPECT_EQ(ContentBundle::LoadFromFile(dir / "missing.bndl", &error), nullptr);
  EXPECT_NE(error.find("missing.bndl: cannot open the bundle"), std::string::npos) << error;
  // Only the null result is checked for a folder, not the wording of the error.
  EXPECT_EQ(ContentBundle::LoadFromFile(dir.Path().string(), &error), nullptr);  // a folder
}

TEST(ContentBundleLimits, AudioDataEntryIsPathChecked) {
  TempDir dir;
  // The entry path in the index is well formed; the ".." stands in the "data" field inside a.json.
  // That second path is read only when the clip is loaded, so the bundle opens and LoadAsset
  // throws.
  OrvTest::WriteZip(dir / "a.bndl", {{"bundle.json", Index(R"({"name": "a", "type": "audio", "entry": "a.json"})")},
                                     {"a.json", R"({"length": 1, "channels": 1, "frequency": 8000, "data": "../a.pcm"})"}});
  auto bundle = ContentBundle::LoadFromFile(dir / "a.bndl");
  ASSERT_NE(bundle, nullptr);
  try {
    bundle->LoadAsset("a");
    FAIL() << "an escaping data path was accepted";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("$.data: the entry path has a \"..\" segment"), std::string::npos) << e.what();
  }
}

}  // namespace

namespace {

// ---- reading entries from files ---------------------------------------------------------

// Bundles of many small entries are read whole at open, bundles of large entries entry by
// entry; both read stored and deflated payloads alike, and both check every entry's CRC-32.
TEST(ContentBundleFiles, SmallAndLargeEntriesReadAlikeAndDamageIsFound) {
  TempDir dir;
  struct Case {
    const char* label;
    size_t size;
    bool store;
  };
  const Case cases[] = {
      {"small stored", 1000, true},
      {"small deflated", 1000, false},
      {"large stored", 300'000, true},
      {"large deflated", 300'000, false},
  };
  for (const auto& c : cases) {
    std::string payload(c.size, '\0');
    // 7919 leaves 15 when divided by 26, so the letters step by 15 places: a, p, e, t and so on.
    // 15 and 26 share no factor, so all 26 letters occur before the pattern repeats.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + (i * 7919 % 26));
    const std::string path = dir / "files.bndl";
    OrvTest::WriteZip(path, {{"bundle.json", Index(kText)}, {"a.txt", payload}}, c.store);
    std::string error;
    auto bundle = ContentBundle::LoadFromFile(path, &error);
    ASSERT_NE(bundle, nullptr) << c.label << ": " << error;
    auto all = bundle->LoadAllAssets();
    ASSERT_EQ(all.size(), 1u) << c.label;
    EXPECT_EQ(std::dynamic_pointer_cast<TextAsset>(all[0])->text(), payload) << c.label;
    EXPECT_EQ(bundle->LoadAsset("a"), all[0]) << c.label << ": loaded once, kept";

    // One payload byte changed, every size the same: refused on load, from either path.
    std::string bytes = OrvTest::ReadFile(path);
    if (c.store) {
      // The payload repeats every 26 bytes, so these 64 bytes match at many places; find returns
      // the first, which is the start of the payload.
      const size_t at = bytes.find(payload.substr(0, 64));
      ASSERT_NE(at, std::string::npos) << c.label;
      bytes[at + c.size / 2] ^= 0x01;
    } else {
      // A bit flipped inside the stream: it no longer decodes, or decodes to other bytes or
      // another length; either way the entry must not load.
      const size_t header = OrvTest::DirectoryHeaderOf(bytes, "a.txt");
      // Offset 42 of the directory header holds the position of the entry's local header.
      const size_t local = OrvTest::Get32(bytes, header + 42);
      // The data follows the 30 fixed bytes of the local header, the name and the extra field,
      // whose lengths stand at offsets 26 and 28. For a.txt with no extra field, that is 30 + 5 +
      // 0 = 35 bytes after the local header starts.
      const size_t data = local + 30 + OrvTest::Get16(bytes, local + 26) + OrvTest::Get16(bytes, local + 28);
      // Half of the compressed size, read from offset 20, lands in the middle of the deflated
      // stream and leaves the headers untouched.
      bytes[data + OrvTest::Get32(bytes, header + 20) / 2] ^= 0x10;
    }
    OrvTest::WriteFile(dir / "damaged.bndl", bytes);
    auto damaged = ContentBundle::LoadFromFile(dir / "damaged.bndl", &error);
    // Damage to a payload must not stop the bundle from opening, even where the small entries are
    // read whole at that point; it belongs to the load of the asset.
    ASSERT_NE(damaged, nullptr) << c.label << ": " << error;
    try {
      damaged->LoadAsset("a");
      ADD_FAILURE() << c.label << ": damaged bytes were accepted";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find("damaged.bndl: entry \"a.txt\""), std::string::npos) << e.what();
      // Only a stored entry is sure to reach the checksum, because its length still fits. A
      // damaged deflated stream may fail earlier, while decoding or on its length, so its reason
      // is left open.
      if (c.store) {
        EXPECT_NE(std::string(e.what()).find("CRC-32"), std::string::npos) << e.what();
      }
    }
  }
}

// A stored entry is its bytes: a declared size other than the stored count is refused.
TEST(ContentBundleFiles, StoredEntriesMustDeclareTheirStoredSize) {
  TempDir dir;
  struct Case {
    uint32_t declared;
    const char* expected;
  };
  // The stored payload has 1000 bytes, so the two cases declare one size above it and one below.
  // The messages are the same as for deflated entries.
  const Case cases[] = {
      {2000, "ends after 1000 of its declared 2000 bytes"},
      {500, "holds more than its declared 500 bytes"},
  };
  for (const auto& c : cases) {
    std::string bytes = ArchiveBytes(dir, std::string(1000, 'a'), /*store=*/true);
    ASSERT_TRUE(OrvTest::PatchZipEntry(bytes, "a.txt", OrvTest::ZipPatch::Size(c.declared)));
    auto bundle = ContentBundle::LoadFromMemory(bytes, "s.bndl");
    // The mismatch does not stop the bundle from opening; it is reported by the load, as with
    // deflated entries.
    ASSERT_NE(bundle, nullptr);
    try {
      bundle->LoadAsset("a");
      ADD_FAILURE() << c.declared << ": accepted";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("s.bndl: entry \"a.txt\": ") + c.expected), std::string::npos)
          << e.what();
    }
  }
}

// A header that claims far more than its stream could hold gets no buffer of that size, and
// the load names what the stream did deliver.
TEST(ContentBundleFiles, AStreamClaimingFarMoreThanItCanHoldIsRefused) {
  TempDir dir;
  std::string bytes = ArchiveBytes(dir, std::string(1000, 'a'));
  // 200u << 20 is 209715200, which is below the entry limit of 268435456, so the bundle opens and
  // the claim is tested against the stream only on load.
  ASSERT_TRUE(OrvTest::PatchZipEntry(bytes, "a.txt", OrvTest::ZipPatch::Size(200u << 20)));
  auto bundle = ContentBundle::LoadFromMemory(bytes, "claim.bndl");
  ASSERT_NE(bundle, nullptr);
  try {
    bundle->LoadAsset("a");
    ADD_FAILURE() << "accepted";
  } catch (const ContentError& e) {
    // The 1000 is counted from what the stream delivered, while the 209715200 is quoted from the
    // header.
    EXPECT_NE(std::string(e.what()).find("ends after 1000 of its declared 209715200 bytes"), std::string::npos) << e.what();
  }
}

}  // namespace
