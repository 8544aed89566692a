/*
 * Loads key-value settings from a built-in JSON asset into a static map. The constructor empties
 * the map and then fills it, so creating another manager changes what existing ones return.
 */
#include "config/ConfigManagerByJson.h"

#include "config/JsonAnlysisException.h"
#include "config/KeyValuesInfo.h"
#include "core/Exception.h"
#include "core/JsonHelper.h"
#include "core/TypeInfo.h"
#include "platform/engine/content/Resources.h"
#include "platform/engine/content/TextAsset.h"

#include <typeinfo>

namespace OrvModel {

std::map<std::string, std::string> ConfigManagerByJson::_AppSetting;

ConfigManagerByJson::ConfigManagerByJson(std::string_view jsonPath) {
  // Must come before the read: entries are only ever added there, so leftovers from an earlier
  // table would remain or count as repeated keys.
  _AppSetting = {};
  InitAndAnalysisJson(jsonPath);
}

int32_t ConfigManagerByJson::GetAppSettingMaxNumber() const {
  return static_cast<int32_t>(_AppSetting.size());
}

void ConfigManagerByJson::InitAndAnalysisJson(std::string_view jsonPath) {
  if (jsonPath.empty()) return;
  try {
    const auto asset = Engine::Resources::Load<Engine::TextAsset>(jsonPath);
    if (!asset) throw KeyNotFoundException("no built-in text asset \"" + std::string(jsonPath) + "\"");
    const auto info = JsonHelper::FromJson<KeyValuesInfo>(asset->text());
    for (const KeyValuesNode& node : info.ConfigInfo) {
      // On a repeated key emplace keeps the earlier value and reports false; the exception raised
      // here is then wrapped by the catch block below.
      if (!_AppSetting.emplace(node.Key, node.Value).second) {
        throw ArgumentException("the key \"" + node.Key + "\" occurs twice");
      }
    }
  } catch (...) {
    // The cause is kept as the inner exception, so the log shows what was wrong.
    throw JsonAnlysisException(FullTypeName(typeid(*this)) +
                                   "/InitAndAnalysisJson()/Json Analysis Exception ! Parameter jsonPath=" +
                                   std::string(jsonPath),
                               std::current_exception());
  }
}

}  // namespace OrvModel
