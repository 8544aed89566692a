/*
 * Keeps the platform check in one place, so that bridge requests can name their native method
 * unconditionally.
 */
#include "bridges/BridgeHelper.h"

#include "platform/engine/host/Host.h"
#include "platform/engine/host/NativeBridge.h"

namespace OrvModel {

void BridgeHelper::CallNative(const std::string& method) {
  if (Engine::Host::platform() != Engine::RuntimePlatform::Android) return;
  Engine::NativeBridge::CallActivity(method);
}

}  // namespace OrvModel
