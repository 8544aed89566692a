#pragma once

#include <cstdint>
#include <set>

namespace OrvModel {

// Classification of opcodes.
class OpcodeHelper {
 public:
  // Opcodes whose messages are worth a debug log line besides those above 1000.
  static const std::set<uint16_t> needDebugLogMessageSet;

  // True above 10000: the gameplay module's own message types, never decoded by the runtime.
  static bool IsClientHotfixMessage(uint16_t opcode) { return opcode > 10000; }
  // True above 1000 or for an opcode of needDebugLogMessageSet. Offered to the gameplay module.
  static bool IsNeedDebugLogMessage(uint16_t opcode);
};

}  // namespace OrvModel
