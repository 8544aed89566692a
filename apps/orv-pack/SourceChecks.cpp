/*
 * Checks configuration and language assets while content is being packed, before a runtime has to
 * read them. The configuration check goes from the template's key-to-asset pairs to the text
 * assets they name, and then compares the keys with the full table list. ConfigSourceCheck knows
 * the tables and reads their lines; the code here finds the right asset and passes on its source
 * file for error texts.
 */
#include "SourceChecks.h"

#include "config/ConfigSourceCheck.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentJson.h"

#include <algorithm>
#include <iostream>
#include <map>

namespace OrvPack {

namespace {

using Engine::ContentError;
using Engine::ContentJson;
using OrvModel::ConfigSourceCheck;

constexpr std::string_view kConfigTemplate = "Config";

// Returns the first asset of that name whatever its type, so callers test the type themselves. The
// pointer refers into the caller's vector and is valid only as long as that is unchanged; no match
// gives nullptr.
const SourceText* Find(const std::vector<SourceText>& assets, std::string_view name) {
  const auto found = std::find_if(assets.begin(), assets.end(), [&](const SourceText& a) { return a.name == name; });
  return found == assets.end() ? nullptr : &*found;
}

std::string TableList() {
  std::string list;
  for (const std::string& name : ConfigSourceCheck::TableNames()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// The key -> asset pairs of the template root's ReferenceCollector (the template already passed
// the runtime's template reader, so its shape is known).
std::map<std::string, std::string> CollectorEntries(const SourceText& config) {
  const ContentJson json(config.file);
  const boost::json::value root = json.Parse(config.text);
  std::map<std::string, std::string> entries;
  const auto* components = root.as_object().if_contains("components");
  if (components == nullptr || !components->is_array()) return entries;
  for (const auto& component : components->as_array()) {
    const auto& object = component.as_object();
    const auto* type = object.if_contains("type");
    // Components of other types are passed over, and several collectors would all add to the same
    // map.
    if (type == nullptr || !type->is_string() || type->as_string() != "ReferenceCollector") continue;
    const auto* fields = object.if_contains("fields");
    const auto* data = fields && fields->is_object() ? fields->as_object().if_contains("data") : nullptr;
    if (data == nullptr || !data->is_array()) continue;
    for (const auto& item : data->as_array()) {
      const auto& entry = item.as_object();
      const auto* asset = entry.if_contains("asset");
      // An entry without a string asset is kept with an empty name, so its key still reaches the
      // checks of the caller. When a key repeats, emplace keeps the first entry.
      entries.emplace(std::string(entry.at("key").as_string()),
                      asset && asset->is_string() ? std::string(asset->as_string()) : std::string());
    }
  }
  return entries;
}

}  // namespace

void CheckConfigBundle(const std::string& bundle, const std::vector<SourceText>& assets) {
  const SourceText* config = Find(assets, kConfigTemplate);
  if (config == nullptr || config->type != Engine::AssetType::Template) {
    // Only a note on the error stream: a bundle without this template is still built, and its
    // tables go unchecked.
    std::cerr << "orv-pack: note: " << bundle << " holds no template \"Config\"; a runtime build reads its tables ("
              << TableList() << ") through it\n";
    return;
  }
  const auto entries = CollectorEntries(*config);
  // First direction: each key listed in the template must be a known table backed by a text asset.
  // The key selects the record type to check against, while the asset name only locates the text,
  // so the two may differ.
  for (const auto& [key, assetName] : entries) {
    if (!ConfigSourceCheck::IsTable(key)) {
      throw ContentError(config->file + ": unknown table name " + ContentJson::Quote(key) + " (the tables are " +
                         TableList() + ")");
    }
    const SourceText* table = Find(assets, assetName);
    if (table == nullptr || table->type != Engine::AssetType::Text) {
      throw ContentError(config->file + ": the table " + ContentJson::Quote(key) + " refers to " +
                         ContentJson::Quote(assetName) + ", which is no text asset of " + bundle);
    }
    ConfigSourceCheck::CheckTable(key, table->text, table->file);
  }
  // Second direction: a table absent from the template was not visited by the loop above, so it is
  // caught here.
  for (const std::string& name : ConfigSourceCheck::TableNames()) {
    if (!entries.contains(name)) {
      throw ContentError(config->file + ": the template \"Config\" of " + bundle + " lists no table " +
                         ContentJson::Quote(name) + "; a runtime build reads " + TableList());
    }
  }
}

// Picks the tables by asset name alone; text assets with other names pass unchecked, and a missing
// table is not reported.
void CheckLanguageTables(const std::vector<SourceText>& assets) {
  for (const SourceText& asset : assets) {
    if (asset.type != Engine::AssetType::Text) continue;
    if (ConfigSourceCheck::IsStringTable(asset.name)) ConfigSourceCheck::CheckStringTable(asset.text, asset.file);
    if (asset.name == ConfigSourceCheck::KeyValueTableName) ConfigSourceCheck::CheckKeyValueTable(asset.text, asset.file);
  }
}

}  // namespace OrvPack
