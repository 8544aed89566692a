/*
 * Configures the network component for TCP when it awakes: the base is woken first, then given its
 * packer and dispatcher.
 */
#include "net/client/NetOuterComponent.h"

#include "net/client/ClientDispatcher.h"
#include "net/message/ProtobufPacker.h"

namespace OrvModel {

void NetOuterComponentAwakeSystem::Awake(NetOuterComponent* self) {
  self->Awake(NetworkProtocol::TCP);
  self->MessagePacker = std::make_shared<ProtobufPacker>();
  self->MessageDispatcher = std::make_shared<ClientDispatcher>();
}

}  // namespace OrvModel
