/*
 * Tells whether an opcode merits debug logging: 1 and 1001 do, 1000 does not.
 */
#include "net/message/OpcodeHelper.h"

namespace OrvModel {

const std::set<uint16_t> OpcodeHelper::needDebugLogMessageSet = {1};

bool OpcodeHelper::IsNeedDebugLogMessage(uint16_t opcode) {
  return opcode > 1000 || needDebugLogMessageSet.contains(opcode);
}

}  // namespace OrvModel
