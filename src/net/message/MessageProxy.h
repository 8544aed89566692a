#pragma once

#include "core/Exception.h"
#include "net/message/IMHandler.h"

#include <functional>
#include <utility>

namespace OrvModel {

// A handler around a callback; the gameplay module registers its handlers of runtime messages so.
class MessageProxy : public IMHandler {
 public:
  using Action = std::function<void(Session*, const MessagePtr&)>;

  // A proxy serving `type` with `action`; an empty action is refused.
  MessageProxy(const TypeInfo* type, Action action) : type(type), action(std::move(action)) {
    if (!this->action) throw ArgumentException("MessageProxy needs an action");
  }

  void Handle(Session* session, const MessagePtr& message) override { action(session, message); }
  const TypeInfo* GetMessageType() const override { return type; }

 private:
  const TypeInfo* type;
  Action action;
};

}  // namespace OrvModel
