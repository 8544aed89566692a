#pragma once

#include "config/ACategory.h"
#include "config/ItemConfig.h"

namespace OrvModel {

// The table of ItemConfig records, read from the text asset "ItemConfig".
class ItemConfigCategory : public ACategory<ItemConfig> {};

}  // namespace OrvModel
