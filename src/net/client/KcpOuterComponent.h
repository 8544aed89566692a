#pragma once

#include "core/SystemKinds.h"
#include "net/session/NetworkComponent.h"

namespace OrvModel {

// The client's network component over KCP (UDP), for games that want a second, faster
// session next to the TCP one of NetOuterComponent: connecting, with the Protocol Buffers packer
// and the client dispatcher. Its update system drives KCP's timers every frame.
class KcpOuterComponent : public NetworkComponent {};

class KcpOuterComponentAwakeSystem : public AwakeSystem<KcpOuterComponent> {
 public:
  void Awake(KcpOuterComponent* self) override;
};

class KcpOuterComponentUpdateSystem : public UpdateSystem<KcpOuterComponent> {
 public:
  void Update(KcpOuterComponent* self) override { self->Update(); }
};

}  // namespace OrvModel
