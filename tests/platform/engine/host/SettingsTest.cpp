/*
 * Exercises Settings, a static key-value store that is kept in memory and written to one JSON file
 * as values change. Each test opens it on a fresh temporary folder, and Reopen drops the memory so
 * that the following reads can only come from the file. The rest is about trouble: damaged files,
 * members of the wrong type, writes that fail, use before Open and text that JSON could not hold.
 * In these cases the problem must show in LastError, a warning or an exception, and sound values
 * must survive.
 */
#include "platform/engine/host/Settings.h"

#include "platform/engine/host/Console.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Engine::Settings;

// Binary mode keeps the bytes exact for the comparisons below. A file that cannot be opened reads
// as empty text.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The size comes from the string, so text with NUL bytes is written whole. Truncation removes what
// an earlier, longer file held.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Owns the temporary folder and collects warnings. Tests call Open themselves, since several have
// to prepare the file first or start without a folder.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orv-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    Engine::Console::SetEcho(false);
    // The listener holds this fixture's address, so TearDown has to remove it before the fixture
    // is destroyed.
    Engine::Console::SetListener([this](Engine::Severity severity, std::string_view text) {
      if (severity == Engine::Severity::Warning) warnings_.emplace_back(text);
    });
  }
  void TearDown() override {
    // Settings lets go of the folder before the folder is deleted below.
    Settings::Close();
    Engine::Console::SetListener(nullptr);
    Engine::Console::SetEcho(true);
    fs::remove_all(folder_);
  }
  fs::path File() const { return folder_ / Settings::FileName; }
  // Simulates a restart: everything in memory goes, the file is read again.
  bool Reopen() {
    Settings::Close();
    return Settings::Open(folder_.string());
  }

  fs::path folder_;
  std::vector<std::string> warnings_;
};

TEST_F(SettingsTest, ValuesAndTheirTypesSurviveARestart) {
  ASSERT_TRUE(Settings::Open(folder_.string()));
  Settings::SetFloat("GlobalVolume", 0.3f);
  Settings::SetFloat("Whole", 1.0f);
  Settings::SetInt("Level", -7);
  Settings::SetString("Name", "小猫 \"quoted\"");
  EXPECT_EQ(Settings::LastError(), "");

  ASSERT_TRUE(Reopen()) << Settings::LastError();
  // 0.3f has no exact binary form, so plain equality requires that the text in the file leads back
  // to the very same float.
  EXPECT_EQ(Settings::GetFloat("GlobalVolume", 0.5f), 0.3f);
  EXPECT_EQ(Settings::GetFloat("Whole"), 1.0f);
  // 1.0 has to be stored in a form that differs from the integer 1; otherwise GetInt would return
  // 1 here and not the default 42.
  EXPECT_EQ(Settings::GetInt("Whole", 42), 42) << "a float stays a float across the file";
  EXPECT_EQ(Settings::GetInt("Level"), -7);
  EXPECT_EQ(Settings::GetString("Name"), "小猫 \"quoted\"");
  EXPECT_FALSE(fs::exists(folder_ / "settings.json.tmp")) << "no temporary file is left behind";
}

TEST_F(SettingsTest, ReadingAcrossTypesFollowsTheDocumentedRules) {
  ASSERT_TRUE(Settings::Open(folder_.string()));
  Settings::SetInt("i", 3);
  Settings::SetFloat("f", 2.5f);
  Settings::SetString("s", "7");
  EXPECT_EQ(Settings::GetFloat("i", -1), 3.0f);  // an int reads as a float
  EXPECT_EQ(Settings::GetInt("f", -1), -1);      // a float is not truncated
  EXPECT_EQ(Settings::GetInt("s", -1), -1);      // a string is not parsed
  EXPECT_EQ(Settings::GetFloat("s", -1), -1.0f);
  EXPECT_EQ(Settings::GetString("i", "d"), "d");
  EXPECT_EQ(Settings::GetFloat("absent", 0.5f), 0.5f);

  Settings::SetString("i", "now a string");  // a Set replaces a value of another type
  EXPECT_EQ(Settings::GetInt("i", -1), -1);
  EXPECT_EQ(Settings::GetString("i"), "now a string");
}

TEST_F(SettingsTest, DeletionsArePersisted) {
  ASSERT_TRUE(Settings::Open(folder_.string()));
  Settings::SetInt("a", 1);
  Settings::SetInt("b", 2);
  Settings::DeleteKey("a");
  // Deleting an absent key is not an error, as the empty LastError below confirms.
  Settings::DeleteKey("never there");
  EXPECT_EQ(Settings::LastError(), "");
  ASSERT_TRUE(Reopen());
  EXPECT_FALSE(Settings::HasKey("a"));
  EXPECT_TRUE(Settings::HasKey("b"));
  Settings::DeleteAll();
  ASSERT_TRUE(Reopen());
  EXPECT_FALSE(Settings::HasKey("b"));
}

TEST_F(SettingsTest, ADamagedFileIsReportedKeptAsideAndTreatedAsEmpty) {
  // Some of these are valid JSON and still count as damage: an array or a string at the top has no
  // members, and the last one is nested too deep. The explicit length 4 keeps the leading NUL and
  // what follows it; without it the text would be empty and repeat the case before.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"garbage", "this is not json at all"},
      {"truncated", "{\"GlobalVolume\": 0."},
      {"empty", ""},
      {"binary", std::string("\x00\xff\xfe{", 4)},
      {"array at top", "[1, 2, 3]"},
      {"string at top", "\"GlobalVolume\""},
      {"too deep", "{\"a\":[[[[[[[[[[1]]]]]]]]]]}"},
  };
  for (const auto& [label, text] : cases) {
    SCOPED_TRACE(label);
    // The cases share one folder. Settings is closed before the file is replaced under it, and the
    // old warnings and the old .corrupt copy are removed so that a case cannot pass on the results
    // of the one before.
    Settings::Close();
    warnings_.clear();
    fs::remove(folder_ / "settings.json.corrupt");
    WriteText(File(), text);

    EXPECT_FALSE(Settings::Open(folder_.string()));
    EXPECT_NE(Settings::LastError(), "");
    EXPECT_FALSE(warnings_.empty());
    EXPECT_FALSE(Settings::HasKey("GlobalVolume"));
    EXPECT_EQ(Settings::GetFloat("GlobalVolume", 0.5f), 0.5f);
    EXPECT_EQ(ReadText(folder_ / "settings.json.corrupt"), text) << "the damaged bytes are kept";

    // The settings work normally afterwards and the file becomes valid again.
    Settings::SetFloat("GlobalVolume", 0.75f);
    // A successful write clears the error left by Open.
    EXPECT_EQ(Settings::LastError(), "");
    EXPECT_TRUE(Reopen()) << Settings::LastError();
    EXPECT_EQ(Settings::GetFloat("GlobalVolume"), 0.75f);
  }
}

TEST_F(SettingsTest, MembersOfTheWrongTypeAreSkippedAndNamed) {
  WriteText(File(), R"({"GlobalVolume": 0.25, "Level": 4, "flag": true, "nothing": null,
                        "big": 10000000000, "huge": 1e300, "list": [1], "obj": {"a": 1}, "Name": "x"})");
  // False here means that something was skipped, not that nothing was loaded: the three good
  // members are readable below. 10000000000 is beyond a 32-bit int, whose maximum is 2147483647,
  // and 1e300 is beyond the largest float, about 3.4e38.
  EXPECT_FALSE(Settings::Open(folder_.string()));
  EXPECT_EQ(Settings::GetFloat("GlobalVolume"), 0.25f);
  EXPECT_EQ(Settings::GetInt("Level"), 4);
  EXPECT_EQ(Settings::GetString("Name"), "x");
  for (const char* bad : {"flag", "nothing", "big", "huge", "list", "obj"}) {
    EXPECT_FALSE(Settings::HasKey(bad)) << bad;
    // LastError has to name all six skipped members, and the search includes the quotes so that
    // only a whole name matches.
    EXPECT_NE(Settings::LastError().find(std::string("\"") + bad + "\""), std::string::npos) << Settings::LastError();
  }
  // The original is kept because the next write would lose the skipped members.
  EXPECT_TRUE(fs::exists(folder_ / "settings.json.corrupt"));
}

TEST_F(SettingsTest, AFailedWriteKeepsTheOldFileAndIsReported) {
  ASSERT_TRUE(Settings::Open(folder_.string()));
  Settings::SetFloat("GlobalVolume", 0.25f);
  const std::string before = ReadText(File());

  // A directory where the temporary file must go makes every write fail (also as root, where
  // permission bits would not).
  fs::create_directory(folder_ / "settings.json.tmp");
  Settings::SetFloat("GlobalVolume", 0.9f);
  EXPECT_NE(Settings::LastError(), "");
  EXPECT_FALSE(warnings_.empty());
  EXPECT_EQ(Settings::GetFloat("GlobalVolume"), 0.9f) << "the value stays in memory";
  EXPECT_FALSE(Settings::Save());
  EXPECT_EQ(ReadText(File()), before) << "the old file is untouched";
  auto stored = boost::json::parse(ReadText(File())).as_object();
  // 0.25 is exact in binary, so the double in the file can be compared without a tolerance.
  EXPECT_EQ(stored.at("GlobalVolume").as_double(), 0.25);

  // Once writing works again, even setting the same value writes what was pending.
  fs::remove(folder_ / "settings.json.tmp");
  Settings::SetFloat("GlobalVolume", 0.9f);
  EXPECT_EQ(Settings::LastError(), "");
  ASSERT_TRUE(Reopen());
  EXPECT_EQ(Settings::GetFloat("GlobalVolume"), 0.9f);
}

TEST_F(SettingsTest, UseWithoutAFolderAndBadValuesAreReported) {
  // No Open has run yet. The value still goes into memory, and only the missing folder is
  // reported.
  Settings::SetInt("Level", 2);
  EXPECT_NE(Settings::LastError().find("no settings folder"), std::string::npos);
  EXPECT_EQ(Settings::GetInt("Level"), 2);
  EXPECT_FALSE(Settings::Save());

  ASSERT_TRUE(Settings::Open(folder_.string()));
  EXPECT_FALSE(Settings::HasKey("Level")) << "Open replaces memory by the file";
  // JSON has no notation for infinity or NaN, so they are refused before they are stored, as the
  // HasKey check below shows.
  EXPECT_THROW(Settings::SetFloat("GlobalVolume", std::numeric_limits<float>::infinity()), std::invalid_argument);
  EXPECT_THROW(Settings::SetFloat("GlobalVolume", std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
  EXPECT_FALSE(Settings::HasKey("GlobalVolume"));
}

TEST_F(SettingsTest, TextThatIsNotUtf8IsRefusedSoTheFileStaysReadable) {
  ASSERT_TRUE(Settings::Open(folder_.string()));
  Settings::SetString("Name", "プレイヤー");
  // Bytes that are not UTF-8 would make the next Open drop every setting as a damaged file.
  for (const std::string bad : {"\xFC", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    EXPECT_THROW(Settings::SetInt(bad, 1), std::invalid_argument) << bad;
    EXPECT_THROW(Settings::SetString("Name", bad), std::invalid_argument) << bad;
  }
  // The counterpart to the refusals: a valid four-byte character must pass.
  Settings::SetString("Emoji", "\xF0\x9F\x90\xB1");
  Settings::Close();
  ASSERT_TRUE(Settings::Open(folder_.string())) << Settings::LastError();
  // The refused calls left the earlier name in place, in memory and in the file.
  EXPECT_EQ(Settings::GetString("Name"), "プレイヤー");
  EXPECT_EQ(Settings::GetString("Emoji"), "\xF0\x9F\x90\xB1");
}

TEST_F(SettingsTest, OpenCreatesAMissingFolder) {
  // Two levels are missing, so creating only the last folder would not be enough.
  fs::path nested = folder_ / "a" / "b";
  ASSERT_TRUE(Settings::Open(nested.string()));
  Settings::SetInt("Level", 1);
  EXPECT_TRUE(fs::exists(nested / Settings::FileName));
}

}  // namespace
