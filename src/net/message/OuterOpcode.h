/*
 * Numbers the runtime's outer message types from 101 to 114 without gaps. NetMessageTypes attaches
 * these values to the types, and each must be unique, since OpcodeTypeComponent keeps only the
 * first type for an opcode. All lie below the 1000 threshold of
 * OpcodeHelper::IsNeedDebugLogMessage, which therefore returns false for them.
 */
#pragma once

#include <cstdint>

namespace OrvModel {

// Opcodes of the runtime's message types exchanged with the game server.
struct OuterOpcode {
  static constexpr uint16_t Actor_Test = 101;
  static constexpr uint16_t Actor_TestRequest = 102;
  static constexpr uint16_t Actor_TestResponse = 103;
  static constexpr uint16_t Actor_TransferRequest = 104;
  static constexpr uint16_t Actor_TransferResponse = 105;
  static constexpr uint16_t C2G_EnterMap = 106;
  static constexpr uint16_t G2C_EnterMap = 107;
  static constexpr uint16_t UnitInfo = 108;
  static constexpr uint16_t Actor_CreateUnits = 109;
  static constexpr uint16_t Frame_ClickMap = 110;
  static constexpr uint16_t C2M_Reload = 111;
  static constexpr uint16_t M2C_Reload = 112;
  static constexpr uint16_t C2R_Ping = 113;
  static constexpr uint16_t R2C_Ping = 114;
};

}  // namespace OrvModel
