#pragma once

#include "config/ACategory.h"
#include "config/CatConfig.h"

namespace OrvModel {

// The table of CatConfig records, read from the text asset "CatConfig".
class CatConfigCategory : public ACategory<CatConfig> {};

}  // namespace OrvModel
