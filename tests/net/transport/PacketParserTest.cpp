/*
 * Checks how a parser cuts a buffered byte stream into packets framed by a two-byte little-endian
 * length. Each test builds its stream with Body and AppendFrame, writes it to a CircularBuffer
 * that the parser reads from, then alternates Parse and GetPacket. Parse makes a packet ready and
 * GetPacket takes it, which lets the next Parse move on. Packets share one array, so their bytes
 * have to be copied or checked before a later Parse refills it.
 */
#include "net/transport/PacketParser.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using OrvModel::CircularBuffer;
using OrvModel::PacketParser;
using OrvModel::ParserState;

// Byte i is seed + 7 * i modulo 256, so Body(3, 1) is 1, 8, 15. Differing seeds and positions make
// swapped or shifted bytes show up in a comparison.
std::vector<uint8_t> Body(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// The prefix counts only the body: 9000 (0x2328) goes out as 0x28, 0x23. The packet must not
// exceed 65535 bytes, or the high byte is cut by the cast.
void AppendFrame(std::vector<uint8_t>& stream, const std::vector<uint8_t>& packet) {
  stream.push_back(static_cast<uint8_t>(packet.size() & 0xff));
  stream.push_back(static_cast<uint8_t>(packet.size() >> 8));
  stream.insert(stream.end(), packet.begin(), packet.end());
}

struct Chunking {
  // Becomes the test name's suffix, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::size_t piece;  // bytes written between parse attempts
};

class PacketParserChunkingTest : public ::testing::TestWithParam<Chunking> {};

// Packets of length 0, 3, the largest allowed and sizes that straddle the 8192-byte chunks, fed
// in pieces of every size from one byte to all at once, come out whole and in order.
TEST_P(PacketParserChunkingTest, DeliversEveryPacketWholeAndInOrder) {
  // The first two frames take 5 and 2 bytes, so the 8190-byte body starts at stream offset 9 and
  // runs past offset 8192.
  const std::vector<std::vector<uint8_t>> packets{Body(3, 1),    Body(0, 0),   Body(8190, 2), Body(PacketParser::MaxPacketSize, 3),
                                                  Body(9000, 4), Body(100, 5), Body(1, 6)};
  std::vector<uint8_t> stream;
  for (const auto& packet : packets) AppendFrame(stream, packet);

  CircularBuffer buffer;
  PacketParser parser(buffer);
  std::vector<std::vector<uint8_t>> received;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min(GetParam().piece, stream.size() - at);
    buffer.Write(stream, static_cast<int>(at), static_cast<int>(n));
    at += n;
    while (parser.IsReady()) {
      ASSERT_TRUE(parser.Parse());
      const OrvModel::Packet packet = parser.GetPacket();
      // Copied now because the next Parse reuses the array behind the packet.
      received.emplace_back(packet.Data(), packet.Data() + packet.Length);
    }
    // Even when no whole packet is there, Parse may consume a length prefix, and the parser must
    // remember it until the next piece arrives.
    ASSERT_FALSE(parser.Parse());
  }
  EXPECT_EQ(received, packets);
  EXPECT_EQ(buffer.Length(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pieces, PacketParserChunkingTest,
                         ::testing::Values(Chunking{"OneByte", 1}, Chunking{"Odd", 997}, Chunking{"Chunk", 8192},
                                           Chunking{"AllAtOnce", 1u << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PacketParserTest, APacketStaysReadyUntilTaken) {
  CircularBuffer buffer;
  PacketParser parser(buffer);
  std::vector<uint8_t> stream;
  AppendFrame(stream, Body(5, 9));
  AppendFrame(stream, Body(4, 1));
  buffer.Write(stream);
  ASSERT_TRUE(parser.Parse());
  EXPECT_TRUE(parser.Parse()) << "not taken yet: the same packet";
  // 13 bytes were written; the first frame took 2 + 5, leaving 2 + 4.
  EXPECT_EQ(buffer.Length(), 6) << "the second packet is still buffered";
  EXPECT_EQ(parser.GetPacket().Length, 5);
  ASSERT_TRUE(parser.Parse());
  EXPECT_EQ(parser.GetPacket().Length, 4);
}

TEST(PacketParserTest, EveryPacketSharesTheOneArray) {
  CircularBuffer buffer;
  PacketParser parser(buffer);
  std::vector<uint8_t> stream;
  AppendFrame(stream, Body(5, 9));
  AppendFrame(stream, Body(4, 1));
  buffer.Write(stream);
  ASSERT_TRUE(parser.Parse());
  const OrvModel::Packet first = parser.GetPacket();
  ASSERT_TRUE(parser.Parse());
  const OrvModel::Packet second = parser.GetPacket();
  EXPECT_EQ(first.Bytes, second.Bytes);
  // The array's size says nothing about the packet, so consumers must go by Length.
  EXPECT_EQ(first.Bytes->size(), 65535u);
}

TEST(PacketParserTest, ALengthAboveTheLimitIsRefusedAndParsingGoesOnAfterIt) {
  CircularBuffer buffer;
  PacketParser parser(buffer);
  std::vector<uint8_t> stream;
  AppendFrame(stream, Body(6, 40));
  // No body follows this prefix, so the next frame starts right behind it.
  stream.push_back(0x61);  // 60001, little-endian
  stream.push_back(0xEA);
  AppendFrame(stream, Body(3, 50));
  buffer.Write(stream);

  ASSERT_TRUE(parser.Parse());
  const OrvModel::Packet held = parser.GetPacket();
  EXPECT_TRUE(parser.IsReady()) << "a refused length counts as something to parse";
  try {
    parser.Parse();
    FAIL() << "expected a failure";
  } catch (const OrvModel::Exception& e) {
    EXPECT_EQ(e.Message(), "packet too large, size: 60001");
  }
  EXPECT_EQ(parser.State(), ParserState::PacketSize);
  EXPECT_EQ(held.Data()[0], 40) << "the refused prefix did not overwrite the packet held by its consumer";
  ASSERT_TRUE(parser.Parse()) << "the two bytes were consumed; the next frame follows";
  const OrvModel::Packet next = parser.GetPacket();
  EXPECT_EQ(next.Length, 3);
  EXPECT_EQ(next.Data()[0], 50);
}

TEST(PacketParserTest, IsReadyConsumesNothing) {
  CircularBuffer buffer;
  PacketParser parser(buffer);
  std::vector<uint8_t> stream;
  AppendFrame(stream, Body(10, 1));
  // The prefix and 3 of the 10 body bytes.
  buffer.Write(stream, 0, 5);
  EXPECT_FALSE(parser.IsReady());
  EXPECT_EQ(buffer.Length(), 5);
  EXPECT_FALSE(parser.Parse());
  // The failed Parse still consumed the prefix, leaving 3 bytes buffered.
  EXPECT_EQ(parser.State(), ParserState::PacketBody);
  buffer.Write(stream, 5, 7);
  EXPECT_TRUE(parser.IsReady());
  // 3 left over plus 7 new bytes make exactly the body, untouched by IsReady.
  EXPECT_EQ(buffer.Length(), 10);
  EXPECT_TRUE(parser.Parse());
}

}  // namespace
