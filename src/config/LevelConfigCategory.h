#pragma once

#include "config/ACategory.h"
#include "config/LevelConfig.h"

namespace OrvModel {

// The table of LevelConfig records, read from the text asset "LevelConfig".
class LevelConfigCategory : public ACategory<LevelConfig> {};

}  // namespace OrvModel
