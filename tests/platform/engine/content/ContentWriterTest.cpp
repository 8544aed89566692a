/*
 * Packs small text assets with ContentWriter and checks both the bytes and the refusals. Most
 * tests write into their own TempDir, then read the result back through ContentBundle, a JSON
 * parser or a plain file read, so writer and reader have to agree on the format. The failure tests
 * run the refused call through ErrorOf and search its message for the part a user needs, such as
 * the bundle, the asset rule broken or the target path. The last two cover the static helpers that
 * describe a whole set of bundles: the dependency manifest and the version file.
 */
#include "platform/engine/content/ContentWriter.h"

#include "platform/engine/content/ContentBundle.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/TextAsset.h"
#include "platform/ContentFixtures.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

using namespace Engine;
using OrvTest::TempDir;

namespace {

// Only ContentError is caught, so another exception type escapes and fails the test. An action
// that succeeds gives "(no error)", which matches none of the expected fragments and reads clearly
// in the failure output.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ContentError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(ContentWriter, SameAssetsGiveTheSameBytes) {
  TempDir dir;
  auto write = [&](const std::string& path) {
    ContentWriter writer("config.bndl");
    writer.AddAsset("Config", AssetType::Text, std::string(5000, 'c'));
    // One asset uses the default compression and one is stored, so both ways of writing an entry
    // have to be repeatable.
    writer.AddAsset("Raw", AssetType::Text, "raw", EntryCompression::Store);
    writer.WriteBundle(path);
  };
  write(dir / "one.bndl");
  write(dir / "two.bndl");
  EXPECT_EQ(OrvTest::ReadFile(dir / "one.bndl"), OrvTest::ReadFile(dir / "two.bndl"));
  EXPECT_EQ(ContentWriter::FileMD5(dir / "one.bndl"), ContentWriter::FileMD5(dir / "two.bndl"));
  EXPECT_FALSE(OrvTest::fs::exists(dir / "one.bndl.tmp"));
}

TEST(ContentWriter, CompressionIsChosenPerAssetOrByDefault) {
  TempDir dir;
  ContentWriter writer("mixed.bndl");
  writer.SetDefaultCompression(EntryCompression::Store);
  writer.AddAsset("Stored", AssetType::Text, std::string(4096, 's'));
  // The explicit argument wins over the Store default set above; the asset before it passes none
  // and takes the default.
  writer.AddAsset("Deflated", AssetType::Text, std::string(4096, 'd'), EntryCompression::Deflate);
  writer.WriteBundle(dir / "mixed.bndl");
  auto bundle = ContentBundle::LoadFromFile(dir / "mixed.bndl");
  ASSERT_NE(bundle, nullptr);
  const auto infos = bundle->GetAssetInfos();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_FALSE(infos[0].deflated);
  // A stored entry keeps its 4096 bytes, while the run of one letter below shrinks under 200, so
  // the flag and the sizes confirm each other.
  EXPECT_EQ(infos[0].compressedSize, 4096u);
  EXPECT_TRUE(infos[1].deflated);
  EXPECT_LT(infos[1].compressedSize, 200u);
  EXPECT_EQ(infos[1].size, 4096u);
  EXPECT_EQ(infos[1].entry, "assets/Deflated");
}

TEST(ContentWriter, UnnamedBundleTakesItsFileName) {
  TempDir dir;
  ContentWriter writer;
  writer.AddAsset("A", AssetType::Text, "a");
  writer.WriteBundle(dir / "unit.bndl");
  auto bundle = ContentBundle::LoadFromFile(dir / "unit.bndl");
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->Name(), "unit.bndl");
}

TEST(ContentWriter, RefusesNamesThatCannotBeAssetNames) {
  // The explicit length 3 keeps the NUL inside the name; built from a plain literal the string
  // would end at "a", a valid name. 1025 is one byte over the limit, and "config" differs from the
  // "Config" already added only in letter case.
  const std::pair<std::string, const char*> cases[] = {
      {"", "the asset name is empty"},
      {"a/b", "holds \"/\""},
      {"a\\b", "holds \"/\", a backslash"},
      {std::string("a\0b", 3), "NUL"},
      {"..", "is \".\" or \"..\""},
      {std::string(1025, 'n'), "longer than 1024 bytes"},
      {"config", "another asset has the same name (letter case ignored)"},
  };
  for (const auto& [name, expected] : cases) {
    // A new writer for each case starts with exactly one asset, so a count still at 1 shows that
    // the refused one was not added.
    ContentWriter writer("pack.bndl");
    writer.AddAsset("Config", AssetType::Text, "x");
    const std::string error = ErrorOf([&] { writer.AddAsset(name, AssetType::Text, "y"); });
    EXPECT_NE(error.find("pack.bndl: asset"), std::string::npos) << error;
    EXPECT_NE(error.find(expected), std::string::npos) << error;
    EXPECT_EQ(writer.AssetCount(), 1u);
  }
}

TEST(ContentWriter, FailedWriteLeavesNoFile) {
  TempDir dir;
  ContentWriter writer("a.bndl");
  writer.AddAsset("A", AssetType::Text, "a");
  // The parent folder does not exist, so the write cannot start. The empty check afterwards also
  // shows that the writer neither created that folder nor left a temporary file.
  const std::string target = (dir.Path() / "no-such-folder" / "a.bndl").string();
  EXPECT_NE(ErrorOf([&] { writer.WriteBundle(target); }).find(target), std::string::npos);
  EXPECT_TRUE(OrvTest::fs::is_empty(dir.Path()));

  ContentWriter invalid("\xff.bndl");  // not UTF-8: the index could not be read back
  invalid.AddAsset("A", AssetType::Text, "a");
  // The constructor and AddAsset ran outside ErrorOf, so the bad name has to be accepted there and
  // refused by WriteBundle.
  EXPECT_NE(ErrorOf([&] { invalid.WriteBundle(dir / "b.bndl"); }).find("invalid JSON"), std::string::npos);
  EXPECT_TRUE(OrvTest::fs::is_empty(dir.Path()));
}

TEST(ContentWriter, ManifestPayloadChecksTheBundleGraph) {
  using Entries = std::vector<BundleManifestEntry>;
  EXPECT_EQ(ContentWriter::ManifestPayload({{"a.bndl", {"b.bndl"}}, {"b.bndl", {}}}),
            R"({"bundles":[{"name":"a.bndl","dependencies":["b.bndl"]},{"name":"b.bndl","dependencies":[]}]})");
  // In the four-bundle case the walk can go a, b, c and back to b. The message has to name only
  // the loop, b -> c -> b, without a, which leads into it, or x, which is unrelated.
  const std::pair<Entries, const char*> cases[] = {
      {{{"a.bndl", {}}, {"a.bndl", {}}}, "bundle \"a.bndl\" is listed twice"},
      {{{"a.bndl", {"gone.bndl"}}}, "depends on \"gone.bndl\", which is not a bundle"},
      {{{"", {}}}, "a bundle name is empty"},
      {{{"x.bndl", {}}, {"a.bndl", {"b.bndl"}}, {"b.bndl", {"c.bndl"}}, {"c.bndl", {"b.bndl"}}},
       "dependency cycle: b.bndl -> c.bndl -> b.bndl"},
      {{{"self.bndl", {"self.bndl"}}}, "dependency cycle: self.bndl -> self.bndl"},
  };
  for (const auto& [entries, expected] : cases) {
    const std::string error = ErrorOf([&] { ContentWriter::ManifestPayload(entries); });
    EXPECT_NE(error.find(expected), std::string::npos) << error;
  }
}

TEST(ContentWriter, VersionFileListsEveryOtherFileWithMd5AndSize) {
  TempDir dir;
  OrvTest::WriteFile(dir.Path() / "abc.bndl", "abc");
  OrvTest::WriteFile(dir.Path() / "StreamingAssets", "");
  OrvTest::WriteFile(dir.Path() / "sub" / "deeper" / "x.bin", std::string(70000, 'x'));
  OrvTest::WriteFile(dir.Path() / "Version.txt", "old manifest, not listed");
  ContentWriter::WriteVersionFile(dir.Path().string(), 7);

  const auto manifest = boost::json::parse(OrvTest::ReadFile(dir.Path() / "Version.txt")).as_object();
  EXPECT_EQ(manifest.at("Version"), 7);
  EXPECT_EQ(manifest.at("TotalSize"), 0);
  const auto& files = manifest.at("FileInfoDict").as_object();
  // Four files are in the folder, but Version.txt leaves itself out, which gives 3.
  ASSERT_EQ(files.size(), 3u);
  const auto& abc = files.at("abc.bndl").as_object();
  EXPECT_EQ(abc.at("File"), "abc.bndl");
  // A literal digest, not one from FileMD5, so a hashing mistake cannot appear on both sides and
  // cancel out.
  EXPECT_EQ(abc.at("MD5"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(abc.at("Size"), 3);
  EXPECT_EQ(files.at("StreamingAssets").at("MD5"), "d41d8cd98f00b204e9800998ecf8427e");
  // Files in subfolders are keyed by their path relative to the folder, with forward slashes.
  const auto& deep = files.at("sub/deeper/x.bin").as_object();
  EXPECT_EQ(deep.at("File"), "sub/deeper/x.bin");
  EXPECT_EQ(deep.at("Size"), 70000);
  EXPECT_EQ(deep.at("MD5").as_string().size(), 32u);
  // Members in name order, keys in the order readers know them.
  EXPECT_EQ(files.begin()->key(), "StreamingAssets");
  EXPECT_EQ(manifest.begin()->key(), "Version");
}

}  // namespace
