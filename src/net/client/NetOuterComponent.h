#pragma once

#include "core/SystemKinds.h"
#include "net/session/NetworkComponent.h"

namespace OrvModel {

// The client's network component: connecting, over TCP, with the Protocol Buffers packer and the
// client dispatcher.
class NetOuterComponent : public NetworkComponent {};

class NetOuterComponentAwakeSystem : public AwakeSystem<NetOuterComponent> {
 public:
  void Awake(NetOuterComponent* self) override;
};

class NetOuterComponentUpdateSystem : public UpdateSystem<NetOuterComponent> {
 public:
  void Update(NetOuterComponent* self) override { self->Update(); }
};

}  // namespace OrvModel
