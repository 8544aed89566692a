#pragma once

#include "core/Component.h"
#include "net/transport/Packet.h"

#include <functional>

namespace OrvModel {

class Session;

// Added to a session by the gameplay module: receives its packets (opcodes above 10000) and
// learns of the session's disposal.
class SessionCallbackComponent : public Component {
 public:
  // Every packet whose opcode is above 10000; its bytes are valid only during the call.
  std::function<void(Session* session, const Packet& packet)> MessageCallback;
  // Called with the session when the session (and so this component) is disposed.
  std::function<void(Session* session)> DisposeCallback;

  void Dispose() override;
};

}  // namespace OrvModel
