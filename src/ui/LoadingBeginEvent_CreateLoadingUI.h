#pragma once

#include "core/AEvent.h"

namespace OrvModel {

// "LoadingBegin": opens the update form (SUIHotfix) through SUIManager.AddUI unless it is shown.
class LoadingBeginEvent_CreateLoadingUI : public AEvent<> {
 public:
  void Run() override;
};

}  // namespace OrvModel
