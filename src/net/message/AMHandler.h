#pragma once

#include "core/Log.h"
#include "core/TypeInfo.h"
#include "net/message/IMHandler.h"
#include "net/message/ProtobufHelper.h"
#include "net/session/Session.h"

#include <memory>
#include <type_traits>

namespace OrvModel {

// Base of a handler of the generated message type Message: Run receives the message already as
// a Message. A message of another type, or one for a disposed session, is logged and dropped.
template <class Message>
class AMHandler : public IMHandler {
  static_assert(std::is_base_of_v<IMessage, Message>, "AMHandler serves a message type");

 public:
  void Handle(Session* session, const MessagePtr& message) override {
    auto typed = std::dynamic_pointer_cast<Message>(message);
    if (!typed) {
      const std::string actual = message ? message->GetDescriptor()->name() : std::string("null");
      Log::Error("消息类型转换错误: " + actual + " to " + TypeInfo::Of<Message>().Name());
      return;
    }
    if (session != nullptr && session->IsDisposed()) {
      Log::Error("session disconnect " + ProtobufHelper::ToJson(*typed));
      return;
    }
    Run(session, std::move(typed));
  }

  const TypeInfo* GetMessageType() const override { return &TypeInfo::Of<Message>(); }

 protected:
  // Handles a message of the served type.
  virtual void Run(Session* session, std::shared_ptr<Message> message) = 0;
};

}  // namespace OrvModel
