#pragma once

#include <cstdint>

namespace OrvModel {

// Opcodes of the framework's own messages.
struct Opcode {
  // Reserved: no runtime message type carries it.
  static constexpr uint16_t ActorResponse = 1;
  // A bundle of the messages of one logical frame.
  static constexpr uint16_t FrameMessage = 2;
  // One message inside a frame bundle.
  static constexpr uint16_t OneFrameMessage = 3;
};

}  // namespace OrvModel
