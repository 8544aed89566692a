/*
 * Builds the assembly that lists the awake, start and update systems of the session layer, each
 * registered with an ObjectSystemAttribute. A further system belongs in this chain, or the
 * returned assembly will not contain it.
 */
#include "net/NetSessionTypes.h"

#include "core/ObjectSystemAttribute.h"
#include "net/ClientFrameComponent.h"
#include "net/NetOuterComponent.h"
#include "net/Session.h"
#include "net/SessionComponent.h"

namespace OrvModel {

Assembly NetSessionTypes() {
  Assembly assembly("NetSession");
  assembly.Register<SessionAwakeSystem>(ObjectSystemAttribute())
      .Register<SessionStartSystem>(ObjectSystemAttribute())
      .Register<NetOuterComponentAwakeSystem>(ObjectSystemAttribute())
      .Register<NetOuterComponentUpdateSystem>(ObjectSystemAttribute())
      .Register<SessionComponentAwakeSystem>(ObjectSystemAttribute())
      .Register<ClientFrameComponentUpdateSystem>(ObjectSystemAttribute());
  return assembly;
}

}  // namespace OrvModel
