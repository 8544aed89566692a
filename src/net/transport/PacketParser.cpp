#include "net/transport/PacketParser.h"

#include "core/Exception.h"

#include <span>
#include <string>

namespace OrvModel {

namespace {

uint16_t DecodeLength(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

PacketParser::PacketParser(CircularBuffer& buffer) : buffer(buffer), packet(65535) {}

bool PacketParser::Parse() {
  if (isOK) return true;
  if (state == ParserState::PacketSize) {
    if (buffer.Length() < 2) return false;
    // The prefix goes to a scratch array, not into the packet array: a refused length must not
    // overwrite the packet the consumer may still be reading.
    uint8_t prefix[2];
    buffer.Read(std::span<uint8_t>(prefix), 0, 2);
    packetSize = DecodeLength(prefix);
    if (packetSize > MaxPacketSize) throw BadInputException("packet too large, size: " + std::to_string(packetSize));
    state = ParserState::PacketBody;
  }
  if (buffer.Length() < packetSize) return false;
  buffer.Read(std::span<uint8_t>(*packet.Bytes), 0, packetSize);
  packet.Length = packetSize;
  isOK = true;
  state = ParserState::PacketSize;
  return true;
}

Packet PacketParser::GetPacket() {
  isOK = false;
  return packet;
}

bool PacketParser::IsReady() const {
  if (isOK) return true;
  if (state == ParserState::PacketBody) return buffer.Length() >= packetSize;
  uint8_t prefix[2];
  if (!buffer.Peek(prefix, 2)) return false;
  const uint16_t size = DecodeLength(prefix);
  return size > MaxPacketSize || buffer.Length() >= 2 + static_cast<int64_t>(size);
}

}  // namespace OrvModel
