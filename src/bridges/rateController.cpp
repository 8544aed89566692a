/*
 * Opens the game's store page through the engine host, reading the address at each call, and
 * clears the static pointer on destruction.
 */
#include "bridges/rateController.h"

#include "bridges/BridgeHelper.h"
#include "bridges/StoreAddresses.h"
#include "platform/engine/host/Host.h"

namespace OrvModel {

rateController* rateController::instance = nullptr;

rateController::~rateController() {
  if (instance == this) instance = nullptr;
}

void rateController::Awake() { BridgeHelper::Claim(instance, this); }

void rateController::rateInApp() { Engine::Host::OpenURL(StoreAddresses::Current().GamePage); }

}  // namespace OrvModel
