#pragma once

#include "core/TypeInfo.h"

#include <cstdint>

namespace OrvModel {

// Marks a message type with its opcode; OpcodeTypeComponent builds the opcode/type table from it.
class MessageAttribute : public Attribute {
 public:
  explicit MessageAttribute(uint16_t opcode) : opcode_(opcode) {}

  // The opcode of the marked type.
  uint16_t Opcode() const { return opcode_; }

 private:
  uint16_t opcode_;
};

}  // namespace OrvModel
