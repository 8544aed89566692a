#pragma once

#include "net/message/IMessage.h"

#include <cstdint>
#include <utility>

namespace OrvModel {

// A decoded message with the opcode it arrived under, as handed to the dispatcher.
class MessageInfo {
 public:
  MessageInfo(uint16_t opcode, MessagePtr message) : opcode_(opcode), message_(std::move(message)) {}

  uint16_t Opcode() const { return opcode_; }
  const MessagePtr& Message() const { return message_; }

 private:
  uint16_t opcode_;
  MessagePtr message_;
};

}  // namespace OrvModel
