#pragma once

#include "config/IConfig.h"
#include "core/JsonHelper.h"

#include <boost/describe/class.hpp>

#include <string>

namespace OrvModel {

// An item: names per language and pictures. One line of the table "ItemConfig".
struct ItemConfig : public IConfig {
  // Name in the default language.
  std::string name;
  // Name in Chinese.
  std::string name_chinese;
  // Name in English.
  std::string name_english;
  // Name in traditional Chinese.
  std::string name_traditionalChinese;
  // Name in Korean.
  std::string name_korean;
  // Picture used in the scene.
  std::string sceneIcon;
  // Icon name.
  std::string itemIcon;

  ORV_OBJECT_TO_JSON()
};
BOOST_DESCRIBE_STRUCT(ItemConfig, (IConfig), (name, name_chinese, name_english, name_traditionalChinese, name_korean, sceneIcon, itemIcon))

}  // namespace OrvModel
