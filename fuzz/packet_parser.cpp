// Fuzzes the packet parser over random chunkings of a byte stream. The first byte picks the
// piece sizes; the rest is the stream as it would arrive from a peer. Every packet handed out
// must fit its limit, a refused length must not stop parsing, and the buffer must end up holding
// exactly the bytes not parsed yet.

#include "core/Exception.h"
#include "net/transport/CircularBuffer.h"
#include "net/transport/PacketParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + (static_cast<std::size_t>(data[0]) * 97) % 9000;
  std::span<const uint8_t> stream(data + 1, size - 1);

  OrvModel::CircularBuffer buffer;
  OrvModel::PacketParser parser(buffer);
  std::size_t written = 0;
  std::size_t consumed = 0;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::size_t n = stream.size() - at < piece ? stream.size() - at : piece;
    buffer.Write(stream, static_cast<int>(at), static_cast<int>(n));
    written += n;
    for (;;) {
      const bool ready = parser.IsReady();
      try {
        if (!parser.Parse()) {
          if (ready) std::abort();  // IsReady promised a packet or a refusal
          break;
        }
      } catch (const OrvModel::Exception&) {
        consumed += 2;  // a refused length prefix
        continue;
      }
      if (!ready) std::abort();
      const OrvModel::Packet packet = parser.GetPacket();
      if (packet.Length > OrvModel::PacketParser::MaxPacketSize) std::abort();
      consumed += 2 + packet.Length;
    }
  }
  // Whatever was not handed out is still buffered (a prefix already read counts as consumed).
  const std::size_t pending = parser.State() == OrvModel::ParserState::PacketBody ? 2 : 0;
  if (static_cast<std::size_t>(buffer.Length()) + consumed + pending != written) std::abort();
  return 0;
}
