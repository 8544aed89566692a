/*
 * Checks how a content manifest travels between JSON text and a VersionConfig. Reading parses the
 * text, fills the fields and then adds each entry's Size to the total found in the text; the size
 * rules are enforced on that path, and a breach surfaces as an Exception. Writing does no summing.
 * One test runs the packager over a temporary directory and reads its manifest back, which ties
 * both sides to the same keys and path format.
 */
#include "content/MD5Helper.h"
#include "content/VersionConfig.h"
#include "core/Exception.h"
#include "core/JsonHelper.h"
#include "platform/engine/content/ContentWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace OrvModel;
namespace fs = std::filesystem;

namespace {

TEST(VersionConfigTest, ReadingFillsTheFieldsAndEndInitAddsEverySizeToTheTotalRead) {
  const auto config = JsonHelper::FromJson<Ref<VersionConfig>>(
      R"({"Version":3,"TotalSize":10,"FileInfoDict":{)"
      R"("a.bundle":{"File":"a.bundle","MD5":"0123","Size":5},)"
      R"("ui/b.bundle":{"File":"ui/b.bundle","MD5":"4567","Size":7}}})");
  EXPECT_EQ(config->Version, 3);
  // 10 from the text plus 5 and 7 from the entries: the stored total is a starting value, not
  // replaced by the sum.
  EXPECT_EQ(config->TotalSize, 22);
  ASSERT_EQ(config->FileInfoDict.size(), 2u);
  EXPECT_EQ(config->FileInfoDict.at("ui/b.bundle").File, "ui/b.bundle");
  EXPECT_EQ(config->FileInfoDict.at("ui/b.bundle").MD5, "4567");
  EXPECT_EQ(config->FileInfoDict.at("a.bundle").Size, 5);
}

TEST(VersionConfigTest, WritesTheKeysUnderTheFieldNames) {
  VersionConfig config;
  config.Version = 2;
  config.FileInfoDict["x"] = FileVersionInfo{"x", "ab", 9};
  const auto json = JsonHelper::Parse(JsonHelper::ToJson(config)).as_object();
  EXPECT_EQ(json.at("Version").as_int64(), 2);
  // The entry of 9 bytes leaves the total at 0. Written as 9, it would come back as 18, because
  // reading adds the entry again.
  EXPECT_EQ(json.at("TotalSize").as_int64(), 0);
  const auto& entry = json.at("FileInfoDict").as_object().at("x").as_object();
  EXPECT_EQ(entry.at("File").as_string(), "x");
  EXPECT_EQ(entry.at("MD5").as_string(), "ab");
  EXPECT_EQ(entry.at("Size").as_int64(), 9);
  EXPECT_EQ(config.ToString(), JsonHelper::ToJson(config));
}

TEST(VersionConfigTest, ReadsTheManifestThePackagerWrites) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("orv_version_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  // Each stream is a temporary that closes at the end of its statement, so the bytes have reached
  // the file before the packager measures and hashes it.
  std::ofstream(dir / "one.bin", std::ios::binary) << "hello";
  std::ofstream(dir / "sub" / "two.bin", std::ios::binary) << std::string(3000, 'z');
  Engine::ContentWriter::WriteVersionFile(dir.string(), 4);
  std::ifstream file(dir / "Version.txt");
  std::stringstream text;
  text << file.rdbuf();
  const auto config = JsonHelper::FromJson<Ref<VersionConfig>>(text.str());
  EXPECT_EQ(config->Version, 4);
  // 5 + 3000. Version.txt lies in the same directory but is not counted.
  EXPECT_EQ(config->TotalSize, 3005);
  ASSERT_TRUE(config->FileInfoDict.contains("sub/two.bin"));
  EXPECT_EQ(config->FileInfoDict.at("sub/two.bin").MD5, MD5Helper::FileMD5((dir / "sub" / "two.bin").string()));
  EXPECT_EQ(config->FileInfoDict.at("one.bin").Size, 5);
  fs::remove_all(dir);
}

TEST(VersionConfigTest, UnreadableManifestTextsFail) {
  // "[]" is well-formed JSON but not an object, so it fails on its type and not in the parser.
  for (const char* text : {"", "{", R"({"Version":"three"})", R"({"FileInfoDict":{"a":{"Size":"big"}}})", "[]"}) {
    EXPECT_THROW(JsonHelper::FromJson<Ref<VersionConfig>>(text), Exception) << text;
  }
}

TEST(VersionConfigTest, NegativeSizesAndTotalsBeyondTwoToTheFiftyThreeAreRefusedNamingTheEntry) {
  struct Case {
    const char* text;
    const char* message;  // part of the message; empty when the manifest is valid
  };
  // Sizes are checked entry by entry as the total grows: 2^63-1 is already refused at "a", while
  // 2^52 followed by 2^52+1 passes "a" and fails at "b".
  const Case cases[] = {
      // Two entries of 2^63-1: the sum would wrap.
      {R"({"FileInfoDict":{"a":{"Size":9223372036854775807},"b":{"Size":9223372036854775807}}})",
       "manifest entry \"a\": Size 9223372036854775807 takes the total size beyond 2^53 bytes"},
      {R"({"FileInfoDict":{"a":{"Size":4},"neg.bundle":{"Size":-1}}})", "manifest entry \"neg.bundle\": negative Size -1"},
      {R"({"FileInfoDict":{"a":{"Size":4503599627370496},"b":{"Size":4503599627370497}}})",
       "manifest entry \"b\": Size 4503599627370497 takes the total size beyond 2^53 bytes"},
      {R"({"TotalSize":9223372036854775807,"FileInfoDict":{"a":{"Size":1}}})", "manifest TotalSize 9223372036854775807"},
      {R"({"TotalSize":-5,"FileInfoDict":{}})", "manifest TotalSize -5"},
      // Exactly 2^53 in all is still a valid manifest.
      {R"({"TotalSize":1,"FileInfoDict":{"a":{"Size":4503599627370496},"b":{"Size":4503599627370495}}})", ""},
      {R"({"FileInfoDict":{"empty":{"Size":0}}})", ""},
  };
  for (const auto& c : cases) {
    if (*c.message == '\0') {
      EXPECT_NO_THROW(JsonHelper::FromJson<Ref<VersionConfig>>(c.text)) << c.text;
      continue;
    }
    try {
      JsonHelper::FromJson<Ref<VersionConfig>>(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Index 5 is the case 1 + 2^52 + (2^52 - 1) = 2^53. A case inserted before it shifts the index.
  const auto limit = JsonHelper::FromJson<Ref<VersionConfig>>(cases[5].text);
  EXPECT_EQ(limit->TotalSize, VersionConfig::MaxTotalSize);
}

}  // namespace
