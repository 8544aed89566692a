#pragma once

#include "core/Object.h"
#include "core/TypeInfo.h"
#include "net/message/IMessage.h"

namespace OrvModel {

class Session;

// A handler of received messages of one type, registered by opcode with MessageDispatherComponent.
class IMHandler : public virtual Object {
 public:
  // Handles one message; the session may be null (a message handled without a connection).
  virtual void Handle(Session* session, const MessagePtr& message) = 0;
  // The message type served; its opcode is where the handler is registered.
  virtual const TypeInfo* GetMessageType() const = 0;
};

}  // namespace OrvModel
