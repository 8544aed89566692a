#pragma once

#include <cstdint>

namespace OrvModel {

// The first word of a KCP transport's control datagrams (every other datagram is a KCP segment
// whose first word is a connection id, never below 1000).
struct KcpProtocalType {
  static constexpr uint32_t SYN = 1;  // connect request: SYN, connecting side's id (8 bytes)
  static constexpr uint32_t ACK = 2;  // accept answer: ACK, connecting side's id, accepting side's id (12 bytes)
  static constexpr uint32_t FIN = 3;  // disconnect: FIN, sender's id, receiver's id (12 bytes)
};

}  // namespace OrvModel
