#pragma once

#include "net/message/IMessageDispatcher.h"

namespace OrvModel {

// The client's dispatcher: gameplay-module packets (opcodes above 10000) to the session's
// SessionCallbackComponent, frame bundles to the root scene's ClientFrameComponent, every other
// message to the root scene's MessageDispatherComponent.
class ClientDispatcher : public IMessageDispatcher {
 public:
  void Dispatch(Session* session, const Packet& packet) override;
};

}  // namespace OrvModel
