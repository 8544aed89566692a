#pragma once

#include "config/IConfig.h"
#include "core/JsonHelper.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

namespace OrvModel {

// A cat: names per language, rating, skeleton, icons and points. One line of the table "CatConfig".
struct CatConfig : public IConfig {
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
  // Star rating.
  int32_t star = 0;
  // Name of the cat's skeleton data asset.
  std::string skeletonAsset;
  // Name used inside that skeleton data.
  std::string skeletonName;
  // Icon name.
  std::string icon;
  // Silhouette icon name.
  std::string cucolorisIcon;
  // Points.
  int32_t points = 0;

  ORV_OBJECT_TO_JSON()
};
BOOST_DESCRIBE_STRUCT(CatConfig, (IConfig), (name, name_chinese, name_english, name_traditionalChinese, name_korean, star, skeletonAsset, skeletonName, icon, cucolorisIcon, points))

}  // namespace OrvModel
