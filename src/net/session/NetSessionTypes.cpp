/*
 * Gathers the awake, start and update systems of the session and the client connection components
 * into one Assembly value, which the caller receives.
 */
#include "net/session/NetSessionTypes.h"

#include "core/ObjectSystemAttribute.h"
#include "net/client/ClientFrameComponent.h"
#include "net/client/KcpOuterComponent.h"
#include "net/client/NetOuterComponent.h"
#include "net/session/Session.h"
#include "net/client/SessionComponent.h"

namespace OrvModel {

Assembly NetSessionTypes() {
  Assembly assembly("NetSession");
  // A system takes effect through its entry here: Session::Start, for instance, is reached through
  // SessionStartSystem, and it launches the receive loop.
  assembly.Register<SessionAwakeSystem>(ObjectSystemAttribute())
      .Register<SessionStartSystem>(ObjectSystemAttribute())
      .Register<NetOuterComponentAwakeSystem>(ObjectSystemAttribute())
      .Register<NetOuterComponentUpdateSystem>(ObjectSystemAttribute())
      .Register<KcpOuterComponentAwakeSystem>(ObjectSystemAttribute())
      .Register<KcpOuterComponentUpdateSystem>(ObjectSystemAttribute())
      .Register<SessionComponentAwakeSystem>(ObjectSystemAttribute())
      .Register<ClientFrameComponentUpdateSystem>(ObjectSystemAttribute());
  return assembly;
}

}  // namespace OrvModel
