#include "ui/LoadingBeginEvent_CreateLoadingUI.h"

#include "ui/SUIHotfix.h"
#include "ui/SUIManager.h"

namespace OrvModel {

void LoadingBeginEvent_CreateLoadingUI::Run() { SUIManager::AddUI<SUIHotfix>(); }

}  // namespace OrvModel
