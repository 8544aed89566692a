/*
 * Builds a table from opcode to handler objects and runs a received message through the handlers
 * listed under its opcode. Load fills the table from the registered types through RegisterHandler,
 * which other code can also call to add entries. Handle reads the same table and tolerates
 * handlers that change it while it is being walked.
 */
#include "net/message/MessageDispatherComponent.h"

#include "core/DllHelper.h"
#include "core/Entity.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "net/message/MessageHandlerAttribute.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/message/ProtobufHelper.h"
#include "net/session/Session.h"

#include <exception>
#include <string>

namespace OrvModel {

void MessageDispatherComponent::Load() {
  // Cleared before the component check, so a reload does not register handlers twice, and a throw
  // below leaves the table empty.
  handlers.clear();
  Entity* entity = GetEntity();
  OpcodeTypeComponent* opcodeTypeComponent = entity == nullptr ? nullptr : entity->GetComponent<OpcodeTypeComponent>();
  if (opcodeTypeComponent == nullptr) {
    throw InvalidOperationException("MessageDispatherComponent needs an OpcodeTypeComponent on its entity, added first");
  }
  for (const TypeInfo* type : DllHelper::GetRegisteredTypes()) {
    if (!type->HasAttribute<MessageHandlerAttribute>()) continue;
    Ref<Object> created;
    try {
      created = type->Create();
    } catch (const std::exception& e) {
      // One class that cannot be made must not cost the others their handlers.
      Log::Error(e);
      continue;
    }
    // IMHandler inherits Object virtually, so only dynamic_cast can go down to it; a null or
    // unrelated object gives null and is skipped below.
    Ref<IMHandler> handler(dynamic_cast<IMHandler*>(created.get()));
    if (!handler) {
      Log::Error("message handle " + type->Name() + " 需要继承 IMHandler");
      continue;
    }
    const TypeInfo* messageType = handler->GetMessageType();
    const uint16_t opcode = opcodeTypeComponent->GetOpcode(messageType);
    // Opcode 0 counts as "no opcode" here, so such a handler is dropped and the scan goes on.
    if (opcode == 0) {
      Log::Error("消息opcode为0: " + (messageType == nullptr ? std::string("null") : messageType->Name()));
      continue;
    }
    RegisterHandler(opcode, std::move(handler));
  }
}

void MessageDispatherComponent::RegisterHandler(uint16_t opcode, Ref<IMHandler> handler) {
  if (!handler) throw ArgumentException("RegisterHandler: null handler for opcode " + std::to_string(opcode));
  handlers[opcode].push_back(std::move(handler));
}

void MessageDispatherComponent::Handle(Session* session, const MessageInfo& messageInfo) {
  const uint16_t opcode = messageInfo.Opcode();
  const auto found = handlers.find(opcode);
  if (found == handlers.end() || found->second.empty()) {
    const MessagePtr& message = messageInfo.Message();
    // Which messages arrive is up to the peer: repeats from one peer are limited.
    Log::BadInputLine(session != nullptr && !session->IsDisposed() ? session->RemoteAddress().ToString()
                                                                   : std::string("(no session)"),
                      "消息没有处理: " + std::to_string(opcode) + " " +
                          (message ? ProtobufHelper::ToJson(*message) : std::string("null")));
    return;
  }
  // A handler may register or reload handlers, or dispose this component: the list is looked up
  // again before each call and the handler is held while it runs.
  for (std::size_t i = 0;; ++i) {
    // With two handlers, if the first registers a third for this opcode, i reaches 2 and the third
    // also gets this message. After a reload, the walk continues at the next index of the new
    // list.
    const auto list = handlers.find(opcode);
    if (list == handlers.end() || i >= list->second.size()) return;
    Ref<IMHandler> handler = list->second[i];
    try {
      handler->Handle(session, messageInfo.Message());
    } catch (...) {
      Log::Error(std::current_exception());
    }
  }
}

void MessageDispatherComponent::Dispose() {
  if (IsDisposed()) return;
  // A Handle call still on the stack finds no list at its next lookup and returns.
  handlers.clear();
  Component::Dispose();
}

}  // namespace OrvModel
