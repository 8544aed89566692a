#include "config/Language.h"

#include "core/Exception.h"
#include "platform/engine/content/Resources.h"
#include "platform/engine/content/TextAsset.h"
#include "platform/xui/TranslationSource.h"

#include <utility>

namespace OrvModel {

std::unique_ptr<Language> Language::languageInstance;

Language::Language()
    : languages{"Chinese", "Japan", "English", "TraditionalChinese", "Korean"},
      currentLanguage("Japan") {}

Language& Language::Instance() {
  if (!languageInstance) languageInstance.reset(new Language());
  return *languageInstance;
}

void Language::LoadTable(std::string_view name, pugi::xml_document& document) {
  const auto asset = Engine::Resources::Load<Engine::TextAsset>(name);
  if (!asset) {
    throw KeyNotFoundException("no built-in text asset \"" + std::string(name) +
                               "\" for the language string table");
  }
  const std::string_view text = asset->text();
  // Comments, the declaration and blank-only texts are kept, so that a table rewritten by the
  // authoring tool loses nothing but what the tool changes.
  constexpr unsigned kOptions =
      pugi::parse_default | pugi::parse_comments | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size(), kOptions);
  if (!parsed) {
    throw Exception("string table \"" + std::string(name) + "\": " + parsed.description() +
                    " at offset " + std::to_string(parsed.offset));
  }
  if (std::string_view(document.document_element().name()) != "resources") {
    throw Exception("string table \"" + std::string(name) + "\": the root element is not \"resources\"");
  }
}

void Language::LoadLanguageText() {
  pugi::xml_document document;
  LoadTable(currentLanguage, document);
  XUI::TranslationSource::Table strings;
  for (const pugi::xml_node element : document.document_element().children("string")) {
    if (!element.attribute("name")) continue;
    // The first entry of a repeated name wins, as in every other lookup by name.
    strings.emplace(element.attribute("name").value(), element.text().get());
  }
  XUI::TranslationSource::Set(std::move(strings));
}

}  // namespace OrvModel
