#pragma once

#include "config/IConfig.h"
#include "core/JsonHelper.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

namespace OrvModel {

// A level: chapter, number, special flag, lost things and hint per language. One line of the table "LevelConfig".
struct LevelConfig : public IConfig {
  // Chapter the level belongs to.
  std::string chapter;
  // Level number.
  int32_t level = 0;
  // Special level flag.
  bool special = false;
  // The level's lost things, kept as text.
  std::string losts;
  // Hint text in the default language.
  std::string prompt;
  // Hint text in Chinese.
  std::string prompt_chinese;
  // Hint text in English.
  std::string prompt_english;
  // Hint text in traditional Chinese.
  std::string prompt_traditionalChinese;
  // Hint text in Korean.
  std::string prompt_korean;

  ORV_OBJECT_TO_JSON()
};
BOOST_DESCRIBE_STRUCT(LevelConfig, (IConfig), (chapter, level, special, losts, prompt, prompt_chinese, prompt_english, prompt_traditionalChinese, prompt_korean))

}  // namespace OrvModel
