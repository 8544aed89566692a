#include "ui/LoadingBeginEvent_CreateLoadingUI.h"

#include "ui/SUIHotfix.h"
#include "ui/SUIManager.h"

namespace OrvModel {

// Start-up opens the form before a content update; showing it again would build a second copy.
void LoadingBeginEvent_CreateLoadingUI::Run() {
  if (SUIManager::GetUI<SUIHotfix>() == nullptr) SUIManager::AddUI<SUIHotfix>();
}

}  // namespace OrvModel
