/*
 * Configures the network component for KCP when it awakes: the base is woken first, then given its
 * packer and dispatcher.
 */
#include "net/client/KcpOuterComponent.h"

#include "net/client/ClientDispatcher.h"
#include "net/message/ProtobufPacker.h"

namespace OrvModel {

void KcpOuterComponentAwakeSystem::Awake(KcpOuterComponent* self) {
  self->Awake(NetworkProtocol::KCP);
  self->MessagePacker = std::make_shared<ProtobufPacker>();
  self->MessageDispatcher = std::make_shared<ClientDispatcher>();
}

}  // namespace OrvModel
