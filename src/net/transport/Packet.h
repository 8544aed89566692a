#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace OrvModel {

// The unit a channel delivers: flag byte, little-endian 16-bit opcode, message body. Copying a
// packet copies the reference to its byte array, not the bytes.
struct Packet {
  static constexpr int FlagIndex = 0;
  static constexpr int OpcodeIndex = 1;
  static constexpr int Index = 3;    // first byte of the message body
  static constexpr int MinSize = 3;  // flag and opcode

  // The packet bytes from index 0; the array may be longer than the packet.
  std::shared_ptr<std::vector<uint8_t>> Bytes;
  // Number of valid bytes in Bytes.
  uint16_t Length = 0;

  Packet() = default;
  // A packet over a new array of `capacity` bytes, Length 0.
  explicit Packet(int capacity) : Bytes(std::make_shared<std::vector<uint8_t>>(static_cast<std::size_t>(capacity))) {}
  // Wraps an existing array; Length is its size.
  explicit Packet(std::vector<uint8_t> bytes)
      : Bytes(std::make_shared<std::vector<uint8_t>>(std::move(bytes))), Length(static_cast<uint16_t>(Bytes->size())) {}

  const uint8_t* Data() const { return Bytes->data(); }
  uint8_t* Data() { return Bytes->data(); }
  uint8_t Flag() const { return (*Bytes)[FlagIndex]; }
  uint16_t Opcode() const {
    return static_cast<uint16_t>((*Bytes)[OpcodeIndex] | ((*Bytes)[OpcodeIndex + 1] << 8));
  }
};

}  // namespace OrvModel
