#pragma once

#include "core/Component.h"
#include "core/Object.h"
#include "core/SystemKinds.h"
#include "net/message/IMHandler.h"
#include "net/message/MessageInfo.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <vector>

namespace OrvModel {

class Session;

// The handlers of received messages by opcode; several handlers of one opcode run in
// registration order. Needs the OpcodeTypeComponent of the same entity. Main thread only.
class MessageDispatherComponent : public Component {
 public:
  // Drops every handler (those registered through RegisterHandler too), then creates and
  // registers every registered type marked with MessageHandlerAttribute, in registration order.
  void Load();
  // Appends a handler to the opcode's list.
  void RegisterHandler(uint16_t opcode, Ref<IMHandler> handler);
  // Calls every handler of the message's opcode, each guarded (a failure is logged, the next
  // handler runs). A message without handlers is logged with its JSON text and dropped.
  void Handle(Session* session, const MessageInfo& messageInfo);

  // Drops the handlers. Disposing twice does nothing.
  void Dispose() override;

  // Opcode to its handlers, in registration order.
  boost::unordered_flat_map<uint16_t, std::vector<Ref<IMHandler>>> handlers;
};

// Loads the handlers when the component is added.
class MessageDispatherComponentAwakeSystem : public AwakeSystem<MessageDispatherComponent> {
 public:
  void Awake(MessageDispatherComponent* self) override { self->Load(); }
};

// Loads the handlers again on every load pass.
class MessageDispatherComponentLoadSystem : public LoadSystem<MessageDispatherComponent> {
 public:
  void Load(MessageDispatherComponent* self) override { self->Load(); }
};

}  // namespace OrvModel
