#pragma once

#include "config/IConfigManager.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace OrvModel {

// Settings read from a built-in key-value JSON table (see KeyValuesInfo). The map is shared by
// all instances: constructing one replaces it with the table it reads. Main thread only.
class ConfigManagerByJson : public IConfigManager {
 public:
  // Reads the built-in text asset `jsonPath` into a fresh shared map; an empty name leaves the
  // map empty. Throws JsonAnlysisException when the asset is missing or unreadable or a key
  // repeats; the entries read before the failure stay in the map.
  explicit ConfigManagerByJson(std::string_view jsonPath);

  // The shared map.
  const std::map<std::string, std::string>& AppSetting() const override { return _AppSetting; }
  // The number of entries in the shared map.
  int32_t GetAppSettingMaxNumber() const override;

 private:
  void InitAndAnalysisJson(std::string_view jsonPath);

  static std::map<std::string, std::string> _AppSetting;
};

}  // namespace OrvModel
