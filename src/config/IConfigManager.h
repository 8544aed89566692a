#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace OrvModel {

// A source of application settings: a read-only map of key -> text.
class IConfigManager {
 public:
  virtual ~IConfigManager() = default;
  // The settings, key -> text.
  virtual const std::map<std::string, std::string>& AppSetting() const = 0;
  // The number of settings (0 when there are none).
  virtual int32_t GetAppSettingMaxNumber() const = 0;
};

}  // namespace OrvModel
