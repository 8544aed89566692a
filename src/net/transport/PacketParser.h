#pragma once

#include "net/transport/CircularBuffer.h"
#include "net/transport/Packet.h"

#include <cstdint>

namespace OrvModel {

// What the parser waits for next.
enum class ParserState {
  PacketSize = 0,  // the 2-byte length prefix
  PacketBody = 1,  // the packet bytes
};

// Cuts length-prefixed packets (2-byte little-endian length, then the packet) out of a receive
// buffer. Every packet is read into the same 65535-byte array, so a packet handed out is valid
// only until the parser completes the next one. Main thread.
class PacketParser {
 public:
  // The longest packet accepted; a longer length prefix is refused.
  static constexpr int MaxPacketSize = 60000;

  // Parses `buffer` (owned by the caller, who keeps it alive as long as the parser).
  explicit PacketParser(CircularBuffer& buffer);

  // True when a complete packet is ready. A length prefix above MaxPacketSize fails with
  // "packet too large, size: N"; its two bytes are consumed and parsing goes on after them.
  bool Parse();
  // Takes the ready packet (it shares the parser's array).
  Packet GetPacket();
  // Whether Parse() would yield a packet (or refuse a length), without consuming anything or
  // touching the packet array.
  bool IsReady() const;

  ParserState State() const { return state; }

 private:
  CircularBuffer& buffer;
  uint16_t packetSize = 0;
  ParserState state = ParserState::PacketSize;
  Packet packet;
  bool isOK = false;
};

}  // namespace OrvModel
