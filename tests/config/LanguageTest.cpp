/*
 * Checks how the string table of the chosen language reaches the translation source. The language
 * object is shared by the process: a test sets currentLanguage, calls LoadLanguageText, and then
 * looks up names in the source, which is shared too. A good table replaces everything installed
 * before it, while a bad one throws and leaves the old strings in place.
 */
#include "config/Language.h"

#include "config/ConfigTestResources.h"
#include "core/Exception.h"
#include "platform/xui/TranslationSource.h"

#include <gtest/gtest.h>

using OrvModel::Language;

namespace {

// Two of the five child nodes may end up in the table. The comment and the "other" element are
// skipped, and of the two "start" entries the first one wins.
const char* kJapan = R"(<?xml version="1.0" encoding="utf-8"?>
<resources>
  <string name="start">スタート</string>
  <!-- not a string entry -->
  <other name="start">ignored</other>
  <string name="quit">終了</string>
  <string name="start">second of a repeated name</string>
</resources>)";

class LanguageTest : public ::testing::Test {
 protected:
  // Both objects outlive the test. Without this, the language or strings left by one test would
  // reach the next, and the check of the starting language would depend on test order.
  void TearDown() override {
    Language::Instance().currentLanguage = "Japan";
    XUI::TranslationSource::Clear();
  }

  // Korean is cut off inside its closing tag and Chinese has the wrong root element.
  // TraditionalChinese is left out on purpose, to serve as the missing table.
  OrvTest::BuiltInTexts texts{{{"Japan", kJapan},
                               {"English", R"(<resources><string name="start">Start</string></resources>)"},
                               {"Korean", "<resources><string name='start'>시작</string"},
                               {"Chinese", R"(<strings><string name="start">开始</string></strings>)"}}};
};

TEST_F(LanguageTest, StartsInJapaneseWithTheFiveLanguagesInOrder) {
  Language& language = Language::Instance();
  EXPECT_EQ(&language, &Language::Instance());
  EXPECT_EQ(language.languages,
            (std::vector<std::string>{"Chinese", "Japan", "English", "TraditionalChinese", "Korean"}));
  EXPECT_EQ(language.currentLanguage, "Japan");
}

TEST_F(LanguageTest, LoadLanguageTextInstallsTheStringsOfTheCurrentLanguage) {
  Language::Instance().LoadLanguageText();
  EXPECT_EQ(XUI::TranslationSource::Get("start"), "スタート");
  EXPECT_EQ(XUI::TranslationSource::Get("quit"), "終了");
  EXPECT_EQ(XUI::TranslationSource::Count(), 2u);

  // Switching replaces the whole table.
  Language::Instance().currentLanguage = "English";
  Language::Instance().LoadLanguageText();
  EXPECT_EQ(XUI::TranslationSource::Get("start"), "Start");
  EXPECT_EQ(XUI::TranslationSource::Get("quit"), std::nullopt);
}

TEST_F(LanguageTest, ABrokenOrMissingTableFailsAndKeepsTheInstalledOne) {
  // Installs the Japanese strings first, so that each failure below has something it must not
  // disturb.
  Language::Instance().LoadLanguageText();
  struct Case {
    const char* language;
    const char* fragment;
  };
  // The cases fail at different stages: finding the asset, parsing the XML, and checking the root
  // element.
  for (const Case& c : {Case{"TraditionalChinese", "no built-in text asset \"TraditionalChinese\""},
                        Case{"Korean", "string table \"Korean\""},
                        Case{"Chinese", "the root element is not \"resources\""}}) {
    SCOPED_TRACE(c.language);
    Language::Instance().currentLanguage = c.language;
    try {
      Language::Instance().LoadLanguageText();
      ADD_FAILURE() << "no failure";
    } catch (const OrvModel::Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
    EXPECT_EQ(XUI::TranslationSource::Get("start"), "スタート");
  }
  // The temporary document lives until the end of the full expression, so the reference passed to
  // LoadTable stays valid during the call.
  EXPECT_THROW(Language::LoadTable("TraditionalChinese", *std::make_unique<pugi::xml_document>()),
               OrvModel::KeyNotFoundException);
}

}  // namespace
