#pragma once

#include "core/AEvent.h"

namespace OrvModel {

// "LoadingFinish": does nothing (the update form stays open). The "LoadingBegin" handler, which
// opens the update form, belongs to the UI subsystem.
class LoadingFinishEvent_RemoveLoadingUI : public AEvent<> {
 public:
  void Run() override {}
};

}  // namespace OrvModel
