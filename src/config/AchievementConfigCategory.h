#pragma once

#include "config/ACategory.h"
#include "config/AchievementConfig.h"

namespace OrvModel {

// The table of AchievementConfig records, read from the text asset "AchievementConfig".
class AchievementConfigCategory : public ACategory<AchievementConfig> {};

}  // namespace OrvModel
