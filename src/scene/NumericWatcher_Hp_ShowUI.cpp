#include "scene/NumericWatcher_Hp_ShowUI.h"

namespace OrvModel {

void NumericWatcher_Hp_ShowUI::Run(int64_t /*id*/, int32_t /*value*/) {}

}  // namespace OrvModel
