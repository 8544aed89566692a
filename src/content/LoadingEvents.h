#pragma once

#include "core/AEvent.h"

namespace OrvModel {

// "LoadingBegin": opens the update form.
class LoadingBeginEvent_CreateLoadingUI : public AEvent<> {
 public:
  void Run() override;
};

// "LoadingFinish": does nothing (the update form stays open).
class LoadingFinishEvent_RemoveLoadingUI : public AEvent<> {
 public:
  void Run() override {}
};

}  // namespace OrvModel
