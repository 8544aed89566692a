#pragma once

#include "config/IConfig.h"
#include "core/JsonHelper.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

namespace OrvModel {

// A piece of furniture: kind, names per language, pictures and random selection data. One line of the table "FurnitureConfig".
struct FurnitureConfig : public IConfig {
  // Furniture kind.
  int32_t type = 0;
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
  std::string icon;
  // Silhouette icon name.
  std::string cucolorisIcon;
  // Probability rule, kept as text.
  std::string probability;
  // Weight for random selection.
  int32_t randomWeight = 0;

  ORV_OBJECT_TO_JSON()
};
BOOST_DESCRIBE_STRUCT(FurnitureConfig, (IConfig), (type, name, name_chinese, name_english, name_traditionalChinese, name_korean, sceneIcon, icon, cucolorisIcon, probability, randomWeight))

}  // namespace OrvModel
