/*
 * Opens the installed update form when the loading event runs, or logs a warning when none is
 * installed.
 */
#include "content/LoadingEvents.h"

#include "content/UpdateForm.h"
#include "core/Log.h"

namespace OrvModel {

void LoadingBeginEvent_CreateLoadingUI::Run() {
  IUpdateForm* form = UpdateForm::Current();
  if (form == nullptr) {
    Log::Warning("no update form is installed");
    return;
  }
  form->Open();
}

}  // namespace OrvModel
