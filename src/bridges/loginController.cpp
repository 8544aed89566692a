/*
 * Claims the static instance on waking and registers the native login callback only when that
 * claim succeeds.
 */
#include "bridges/loginController.h"

#include "bridges/BridgeHelper.h"

namespace OrvModel {

loginController* loginController::instance = nullptr;

loginController::~loginController() {
  if (instance == this) instance = nullptr;
}

void loginController::Awake() {
  if (!BridgeHelper::Claim(instance, this)) return;
  RegisterMessage("callback_loginSucc", [this](const std::string&) { callback_loginSucc(); });
}

}  // namespace OrvModel
