#pragma once

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace OrvModel {

// The language of the UI string tables. Each of the five languages has a built-in text asset of
// the same name holding its XML string table ("resources" with "string" children keyed by
// "name"); loading one installs it as the UI toolkit's translation source. Main thread only.
class Language {
 public:
  // The process-wide instance, created on first use.
  static Language& Instance();

  // Loads the built-in table named currentLanguage and installs it as the translation source.
  // Fails (and leaves the installed table alone) when the asset is missing or not a table.
  void LoadLanguageText();

  // Loads the built-in text asset `name` and parses it as an XML string table into `document`.
  // Throws KeyNotFoundException when there is no such text asset, Exception when the text is
  // not well-formed XML or its root is not "resources".
  static void LoadTable(std::string_view name, pugi::xml_document& document);

  // The five language names, in their fixed order.
  std::vector<std::string> languages;
  // The language LoadLanguageText installs; one of `languages`.
  std::string currentLanguage;

 private:
  Language();

  static std::unique_ptr<Language> languageInstance;
};

}  // namespace OrvModel
