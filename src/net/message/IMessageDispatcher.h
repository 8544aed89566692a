#pragma once

#include "net/transport/Packet.h"

namespace OrvModel {

class Session;

// Receives every packet of a session that is not the response to one of its calls.
class IMessageDispatcher {
 public:
  virtual ~IMessageDispatcher() = default;
  // The packet's bytes are valid only during the call.
  virtual void Dispatch(Session* session, const Packet& packet) = 0;
};

}  // namespace OrvModel
