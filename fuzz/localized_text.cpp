// Fuzzes the readers of localized text: the XML string table of the current language (loaded and
// installed as the UI toolkit's translation source) and the key-value text table behind
// LauguageMgr. The first byte picks the reader (even: XML, odd: key-value); the rest is the text
// of the built-in asset. A refusal is an Exception; a table that reads must give each text id the
// text the table holds for it.
//
// The built-in resources are a scratch folder whose payload file is rewritten for every input.

#include "ScratchFolder.h"
#include "config/ConfigManagerByJson.h"
#include "config/KeyValuesInfo.h"
#include "config/Language.h"
#include "core/Exception.h"
#include "core/JsonHelper.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/content/Resources.h"
#include "platform/xui/TranslationSource.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Finding() { std::abort(); }

constexpr const char* KeyValueAsset = "LauguageJSONConfig";

// The built-in resources: the two text assets, written once.
const fs::path& Folder() {
  static const bool written = [] {
    Engine::ContentWriter writer;
    writer.AddAsset(OrvModel::Language::Instance().currentLanguage, Engine::AssetType::Text, "<resources/>");
    writer.AddAsset(KeyValueAsset, Engine::AssetType::Text, "{}");
    writer.WriteResourcesFolder(OrvFuzz::ScratchFolder("text").string());
    return true;
  }();
  (void)written;
  return OrvFuzz::ScratchFolder("text");
}


void Install(const std::string& asset, const char* bytes, std::size_t size) {
  std::ofstream(Folder() / "assets" / asset, std::ios::binary | std::ios::trunc).write(bytes, static_cast<std::streamsize>(size));
  Engine::Resources::SetRoot(Folder().string());  // a fresh folder object: nothing cached
}

void XmlTable(const char* text, std::size_t size) {
  const std::string& language = OrvModel::Language::Instance().currentLanguage;
  Install(language, text, size);
  XUI::TranslationSource::Clear();
  try {
    OrvModel::Language::Instance().LoadLanguageText();
  } catch (const OrvModel::Exception&) {
    if (XUI::TranslationSource::Count() != 0) Finding();  // a refused table installs nothing
    return;
  } catch (const Engine::ContentError&) {
    return;
  }
  // The first entry of a name is the one installed.
  pugi::xml_document document;
  OrvModel::Language::LoadTable(language, document);
  for (const pugi::xml_node element : document.document_element().children("string")) {
    const pugi::xml_attribute name = element.attribute("name");
    if (!name) continue;
    const auto installed = XUI::TranslationSource::Get(name.value());
    if (!installed) Finding();
    if (document.document_element().find_child_by_attribute("string", "name", name.value()) == element &&
        *installed != element.text().get()) {
      Finding();
    }
  }
}

void KeyValueTable(const char* text, std::size_t size) {
  Install(KeyValueAsset, text, size);
  std::optional<OrvModel::ConfigManagerByJson> config;
  try {
    config.emplace(KeyValueAsset);
  } catch (const OrvModel::Exception&) {
    return;
  }
  // Every entry of the table is in the map under its own key, and nothing else (a repeated key
  // is refused).
  const auto info = OrvModel::JsonHelper::FromJson<OrvModel::KeyValuesInfo>(std::string_view(text, size));
  if (config->AppSetting().size() != info.ConfigInfo.size()) Finding();
  for (const OrvModel::KeyValuesNode& node : info.ConfigInfo) {
    const auto found = config->AppSetting().find(node.Key);
    if (found == config->AppSetting().end() || found->second != node.Value) Finding();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  if ((data[0] & 1) == 0) {
    XmlTable(text, size - 1);
  } else {
    KeyValueTable(text, size - 1);
  }
  return 0;
}
