#pragma once

#include "config/IConfig.h"
#include "core/JsonHelper.h"

#include <boost/describe/class.hpp>

#include <string>

namespace OrvModel {

// An achievement: its icons and description per language. One line of the table "AchievementConfig".
struct AchievementConfig : public IConfig {
  // Icon name.
  std::string icon;
  // Silhouette icon name.
  std::string cucolorisIcon;
  // Description in the default language.
  std::string desc;
  // Description in Chinese.
  std::string desc_chinese;
  // Description in English.
  std::string desc_english;
  // Description in traditional Chinese.
  std::string desc_traditionalChinese;
  // Description in Korean.
  std::string desc_korean;

  ORV_OBJECT_TO_JSON()
};
BOOST_DESCRIBE_STRUCT(AchievementConfig, (IConfig), (icon, cucolorisIcon, desc, desc_chinese, desc_english, desc_traditionalChinese, desc_korean))

}  // namespace OrvModel
