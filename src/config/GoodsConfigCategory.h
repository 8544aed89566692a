#pragma once

#include "config/ACategory.h"
#include "config/GoodsConfig.h"

namespace OrvModel {

// The table of GoodsConfig records, read from the text asset "GoodsConfig".
class GoodsConfigCategory : public ACategory<GoodsConfig> {};

}  // namespace OrvModel
