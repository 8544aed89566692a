/*
 * Hands a quit request to the engine host and tracks one bridge object through a static pointer,
 * cleared on destruction.
 */
#include "bridges/exitController.h"

#include "bridges/BridgeHelper.h"
#include "platform/engine/host/Host.h"

namespace OrvModel {

exitController* exitController::instance = nullptr;

exitController::~exitController() {
  if (instance == this) instance = nullptr;
}

void exitController::Awake() { BridgeHelper::Claim(instance, this); }

void exitController::reqExit() { Engine::Host::Quit(); }

}  // namespace OrvModel
