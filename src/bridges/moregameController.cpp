/*
 * Opens store pages: each public method picks a pair of addresses, and OpenForPlatform picks the
 * one for the running phone.
 */
#include "bridges/moregameController.h"

#include "bridges/BridgeHelper.h"
#include "bridges/StoreAddresses.h"
#include "platform/engine/host/Host.h"

namespace OrvModel {

moregameController* moregameController::instance = nullptr;

namespace {

void OpenForPlatform(const std::string& android, const std::string& iphone) {
  switch (Engine::Host::platform()) {
    case Engine::RuntimePlatform::Android:
      Engine::Host::OpenURL(android);
      return;
    case Engine::RuntimePlatform::IPhonePlayer:
      Engine::Host::OpenURL(iphone);
      return;
    // Other platforms open nothing, and the caller gets no sign of it.
    default:
      return;
  }
}

}  // namespace

moregameController::~moregameController() {
  // Only the object the pointer names clears it, so destroying another copy leaves the current one
  // reachable.
  if (instance == this) instance = nullptr;
}

void moregameController::Awake() { BridgeHelper::Claim(instance, this); }

void moregameController::moregameInApp() {
  const StoreAddresses& a = StoreAddresses::Current();
  OpenForPlatform(a.DeveloperPageAndroid, a.DeveloperPageIPhone);
}

void moregameController::moreDmm1() {
  const StoreAddresses& a = StoreAddresses::Current();
  OpenForPlatform(a.RelatedGameAndroid, a.RelatedGameIPhone);
}

}  // namespace OrvModel
