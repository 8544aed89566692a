#pragma once

#include "config/ACategory.h"
#include "config/FurnitureConfig.h"

namespace OrvModel {

// The table of FurnitureConfig records, read from the text asset "FurnitureConfig".
class FurnitureConfigCategory : public ACategory<FurnitureConfig> {};

}  // namespace OrvModel
