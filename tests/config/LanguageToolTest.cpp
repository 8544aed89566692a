/*
 * Runs the translation tool over small built-in string tables and inspects the XML it saves. The
 * fixture supplies Korean, Chinese and Japanese tables and points the tool at a file in a scratch
 * folder; a derived fixture can add a line-based text. Tests then call one operation and read the
 * saved entries back in order. They also cover the way a save replaces the old file and what is
 * left when an operation fails.
 */
#include "config/LanguageTool.h"

#include "config/ConfigTestResources.h"
#include "core/Exception.h"
#include "support/CapturingLogSink.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using OrvModel::LanguageTool;
using OrvModel::LogSeverity;
namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The "name" and text of every "string" entry of the saved file, in document order.
Entries SavedEntries(const std::string& path) {
  pugi::xml_document document;
  // By default pugixml drops text made only of white space. The extra flag keeps it where it is an
  // element's sole content, so the two spaces of "four" can be compared.
  EXPECT_TRUE(document.load_file(path.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single)) << path;
  Entries entries;
  for (const pugi::xml_node element : document.child("resources").children("string")) {
    entries.emplace_back(element.attribute("name").value(), element.text().get());
  }
  return entries;
}

// The parameter hides the member of the same name and has been moved from by the time the body
// runs, hence this->texts for the folder.
class LanguageToolTest : public ::testing::Test {
 protected:
  explicit LanguageToolTest(std::map<std::string, std::string> texts = {})
      : texts(WithTables(std::move(texts))) {
    tool.path = (this->texts.Dir() / "out.xml").string();
  }

  // It is static because it runs while the members are still being built. emplace keeps an
  // existing key, so a table passed in by a derived fixture takes precedence over the one here.
  static std::map<std::string, std::string> WithTables(std::map<std::string, std::string> texts) {
    texts.emplace("Korean",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><resources><!-- 번역 --><string name=\"a\">  안녕 \n</string>"
                  "<note>  kept  </note>"
                  "<string name=\"b\">\t네</string><string name=\"c\"/></resources>");
    texts.emplace("Chinese",
                  R"(<resources><string name="one">一</string><string name="two">二</string>)"
                  R"(<string name="two">二二</string><string name="three">三</string></resources>)");
    texts.emplace("Japan",
                  R"(<resources><string name="two">に</string><string name="four">  </string>)"
                  R"(<string name="one">いち</string></resources>)");
    return texts;
  }

  OrvTest::BuiltInTexts texts;
  LanguageTool tool;
};

TEST_F(LanguageToolTest, StartTrimsTheKoreanTexts) {
  tool.Start();
  // Both ends are trimmed, including tabs and line breaks, and the empty "c" stays as an entry.
  // Text outside "string" elements is left alone, as the check of "note" shows.
  EXPECT_EQ(SavedEntries(tool.path), (Entries{{"a", "안녕"}, {"b", "네"}, {"c", ""}}));
  pugi::xml_document document;
  document.load_file(tool.path.c_str());
  EXPECT_STREQ(document.child("resources").child("note").text().get(), "  kept  ");
  // The declaration and the translators' comments survive the rewrite.
  const std::string saved = OrvTest::ReadFile(tool.path);
  EXPECT_NE(saved.find("encoding=\"utf-8\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<!-- 번역 -->"), std::string::npos) << saved;
}

TEST_F(LanguageToolTest, SetLanguageCopiesTheFirstPartnerAndKeepsTheRest) {
  tool.SetLanguage();
  // The result keeps the order of the Japanese table and takes its texts from the Chinese one.
  // "two" occurs there twice and gets the first text, 二; "four" has no partner and keeps its
  // spaces.
  EXPECT_EQ(SavedEntries(tool.path), (Entries{{"two", "二"}, {"four", "  "}, {"one", "一"}}));

  // The two tables are settings of the tool.
  tool.file_1 = "Japan";
  tool.file_2 = "Chinese";
  tool.SetLanguage();
  // With the tables exchanged, the Chinese structure is filled from the Japanese one. Both "two"
  // entries receive に, and "three" keeps its own text for want of a partner.
  EXPECT_EQ(SavedEntries(tool.path), (Entries{{"one", "いち"}, {"two", "に"}, {"two", "に"}, {"three", "三"}}));
}

TEST_F(LanguageToolTest, ASaveReplacesTheFileInOneStepAndAFailedOneLeavesNothing) {
  OrvTest::WriteFile(tool.path, "previous");
  tool.ReadText();
  EXPECT_EQ(SavedEntries(tool.path).size(), 3u);
  // A leftover file of this name would mean that the finished text was not moved over the old
  // file.
  EXPECT_FALSE(fs::exists(tool.path + ".tmp"));

  // The tool does not create the missing folder; the save fails and leaves nothing behind.
  tool.path = (texts.Dir() / "missing-folder" / "out.xml").string();
  EXPECT_THROW(tool.ReadText(), OrvModel::Exception);
  EXPECT_FALSE(fs::exists(texts.Dir() / "missing-folder"));

  tool.path.clear();
  EXPECT_THROW(tool.ReadText(), OrvModel::InvalidOperationException);
}

class TxtAddXmlTest : public LanguageToolTest {
 protected:
  TxtAddXmlTest() : LanguageToolTest({{"text", "壹\n\r\n叁\n肆"}}) {}
};

TEST_F(TxtAddXmlTest, FillsEntriesLineByLineAndSkipsEmptyLines) {
  // The sink must exist before the call in order to capture its messages.
  OrvTest::CapturingLogSink log;
  tool.TxtAddXml();
  // The second line is empty (a CRLF break): its entry keeps its text, the index still advances.
  EXPECT_EQ(SavedEntries(tool.path), (Entries{{"one", "壹"}, {"two", "二"}, {"two", "叁"}, {"three", "肆"}}));
  // Splitting at "\n" gives four pieces, the second holding just "\r", and the Chinese table has
  // four entries. Hence the two equal counts, then the indexes 0 to 3, with 1 logged although its
  // entry is skipped.
  EXPECT_EQ(log.Texts(LogSeverity::Information),
            (std::vector<std::string>{"壹\n\r\n叁\n肆", "4...........4", ".......0", ".......1", ".......2",
                                      ".......3", "......................4"}));
}

class ShortTxtAddXmlTest : public LanguageToolTest {
 protected:
  ShortTxtAddXmlTest() : LanguageToolTest({{"text", "壹\n贰"}}) {}
};

TEST_F(ShortTxtAddXmlTest, FailsBeforeSavingWhenTheLinesRunOut) {
  OrvTest::WriteFile(tool.path, "previous");
  // Two lines meet four entries, so the third entry has none. The old file survives because saving
  // comes after all entries are filled.
  EXPECT_THROW(tool.TxtAddXml(), OrvModel::ArgumentException);
  EXPECT_EQ(OrvTest::ReadFile(tool.path), "previous");
}

}  // namespace
