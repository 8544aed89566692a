// The demo server's limits, in-process: idle connections, the connection cap and command counts.

#include "net/NetTestSupport.h"

#include "DemoServer.h"

#include "net/message/OuterMessage.pb.h"
#include "net/message/Opcode.h"
#include "net/message/OuterOpcode.h"

#include <memory>

namespace {

using namespace OrvModel;
using namespace std::chrono_literals;

// Runs the demo server inside the test process and talks to it through raw TCP peers that write
// and read framed packets. The server's updates happen on the test thread, so the helpers poll
// non-blocking sockets while RunUntil drives frames; a plain blocking read would stall the server
// it waits for. Tests first call Start with their limits, then connect to Port, send text commands
// and check replies, connection counts and captured log lines. Bytes that arrive beyond one packet
// stay in a buffer shared by all peers of a test, so one peer's packets should be read to the end
// before another's.
class DemoServerTest : public OrvTest::NetFixture {
 protected:
  OrvDemo::DemoServerComponent* Start(OrvDemo::DemoServerOptions options) {
    // Loopback() asks for port 0, so the system picks a free one and Port reads it back from the
    // service.
    server = OrvDemo::StartDemoServer(OrvTest::Loopback(), std::move(options));
    return server;
  }
  uint16_t Port() const { return static_cast<TService*>(server->Service())->LocalEndPoint().Port; }

  // Reads from a raw peer while frames run: the next whole packet's (opcode, body), or none
  // when the peer was closed or nothing came within the limit.
  std::optional<std::pair<uint16_t, std::string>> ReadPacket(OrvTest::RawPeer& peer, std::chrono::milliseconds limit = 5s) {
    auto& socket = peer.Socket();
    socket.non_blocking(true);
    bool closed = false;
    RunUntil(
        [&] {
          uint8_t chunk[65536];
          boost::system::error_code error;
          const std::size_t n = socket.read_some(boost::asio::buffer(chunk), error);
          // would_block just means that nothing has arrived yet; other errors, end of file
          // included, mean the connection is gone. The byte count is then 0 and the insert adds
          // nothing.
          if (error && error != boost::asio::error::would_block) closed = true;
          pending_.insert(pending_.end(), chunk, chunk + n);
          return closed || Whole();
        },
        limit);
    // Tests the buffer and not the closed flag, so a packet that arrived whole before the close is
    // still returned.
    if (!Whole()) return std::nullopt;
    // The length is little-endian and counts flag, opcode and body but not its own two bytes. A
    // 10-byte body gives length 13: the opcode is at 3 and 4, the body at 5 to 14, and 15 bytes
    // are erased, which leaves the start of the next packet in front.
    const std::size_t length = pending_[0] | (pending_[1] << 8);
    std::pair<uint16_t, std::string> packet{static_cast<uint16_t>(pending_[3] | (pending_[4] << 8)),
                                            std::string(pending_.begin() + 5, pending_.begin() + 2 + length)};
    pending_.erase(pending_.begin(), pending_.begin() + 2 + length);
    return packet;
  }
  // Whether the peer's socket was closed by the server within the limit.
  bool ClosedByServer(OrvTest::RawPeer& peer, std::chrono::milliseconds limit = 5s) {
    auto& socket = peer.Socket();
    socket.non_blocking(true);
    // What is read here is dropped and not added to pending_, so packets still due on this peer
    // are lost to a later ReadPacket.
    return RunUntil(
        [&] {
          uint8_t chunk[4096];
          boost::system::error_code error;
          socket.read_some(boost::asio::buffer(chunk), error);
          return error && error != boost::asio::error::would_block;
        },
        limit);
  }
  void Command(OrvTest::RawPeer& peer, const std::string& info) {
    Actor_Test command;
    command.set_rpcid(0);
    command.set_actorid(0);
    command.set_info(info);
    peer.Write(OrvTest::RawPeer::Frame(0, OuterOpcode::Actor_Test, command.SerializeAsString()));
  }

  // Null until Start has run; Port and the tests use it without a check.
  OrvDemo::DemoServerComponent* server = nullptr;

 private:
  // Both length bytes must be there before they are read, hence the order of the two conditions.
  bool Whole() const { return pending_.size() >= 2 && pending_.size() >= 2u + (pending_[0] | (pending_[1] << 8)); }
  std::vector<uint8_t> pending_;
};

TEST_F(DemoServerTest, TheDefaultsAreTheDocumentedOnes) {
  const OrvDemo::DemoServerOptions defaults;
  EXPECT_EQ(defaults.IdleLimitMs, 60'000);
  EXPECT_EQ(defaults.MaxConnections, 1000);
  EXPECT_EQ(defaults.MaxCount, 10'000);
  EXPECT_EQ(defaults.SendBufferLimit, 16 * 1024 * 1024);
}

TEST_F(DemoServerTest, AnIdleConnectionIsClosedWithALogLineWhileAnActiveOneStays) {
  OrvDemo::DemoServerOptions options;
  options.IdleLimitMs = 500;
  Start(std::move(options));
  OrvTest::RawPeer idle;
  OrvTest::RawPeer active;
  idle.Connect(Port());
  active.Connect(Port());
  // Both connections must be counted before the silent period is timed.
  ASSERT_TRUE(RunUntil([&] { return server->ConnectionCount() == 2; }));
  // The active peer sends a command every 100 ms; the idle one nothing.
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  // The loop lasts twice the idle limit, while the active peer's gaps of about 100 ms stay well
  // below 500 ms.
  while (std::chrono::steady_clock::now() < deadline) {
    Command(active, "CreateUnits 0");
    RunFor(100ms);
  }
  EXPECT_TRUE(ClosedByServer(idle, 1s));
  EXPECT_EQ(server->ConnectionCount(), 1u);
  // The peer's port lies between the two texts and is not known here, so the line is matched in
  // two pieces.
  EXPECT_TRUE(log.Contains(LogSeverity::Warning, "orv-server: closing 127.0.0.1:"));
  EXPECT_TRUE(log.Contains(LogSeverity::Warning, ": no packet for 500 ms"));
  Command(active, "CreateUnits 1");
  const auto reply = ReadPacket(active);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->first, OuterOpcode::Actor_CreateUnits);
}

TEST_F(DemoServerTest, ConnectionsPastTheCapAreClosedAndRoomIsMadeWhenOneEnds) {
  OrvDemo::DemoServerOptions options;
  options.MaxConnections = 3;
  Start(std::move(options));
  // A peer owns an io_context, which can be neither copied nor moved, so the vector holds
  // pointers.
  std::vector<std::unique_ptr<OrvTest::RawPeer>> peers;
  for (int i = 0; i < 5; ++i) {
    peers.push_back(std::make_unique<OrvTest::RawPeer>());
    peers.back()->Connect(Port());
  }
  ASSERT_TRUE(RunUntil([&] { return log.Contains(LogSeverity::Error, "connections open, the limit"); }));
  // The wait above ends at the first refusal; these extra frames let the fifth connection be
  // handled too before counting.
  RunFor(100ms);
  EXPECT_EQ(server->ConnectionCount(), 3u);
  EXPECT_EQ(server->Sessions().size(), 3u);
  // The first three are served; the last two were closed at once.
  for (int i = 3; i < 5; ++i) EXPECT_TRUE(ClosedByServer(*peers[i])) << i;
  const auto refusals = log.Texts(LogSeverity::Error);
  ASSERT_FALSE(refusals.empty());
  EXPECT_EQ(refusals[0].rfind("orv-server: refused 127.0.0.1:", 0), 0u) << refusals[0];
  Command(*peers[0], "CreateUnits 1");
  EXPECT_TRUE(ReadPacket(*peers[0]));

  peers[1]->Close();
  // The late peer connects once the closed one is no longer counted, or it could be refused as a
  // fourth.
  ASSERT_TRUE(RunUntil([&] { return server->ConnectionCount() == 2; }));
  OrvTest::RawPeer late;
  late.Connect(Port());
  ASSERT_TRUE(RunUntil([&] { return server->ConnectionCount() == 3; }));
  Command(late, "CreateUnits 1");
  EXPECT_TRUE(ReadPacket(late));
}

TEST_F(DemoServerTest, CommandCountsPastTheCapOrMalformedGetAnErrorReplyAndNothingElse) {
  OrvDemo::DemoServerOptions options;
  options.MaxCount = 100;
  Start(std::move(options));
  OrvTest::RawPeer peer;
  peer.Connect(Port());
  // Covers one past the cap, a negative number, one too large for 32 bits, a missing number, extra
  // words, a word for a number and an unknown command.
  const std::vector<std::string> refused = {"Frames 101",  "CreateUnits 101", "Frames -1",    "Frames 99999999999",
                                            "Frames",      "Frames 5 more",   "Frames ten",   "Jump 3"};
  for (const std::string& info : refused) {
    SCOPED_TRACE(info);
    Command(peer, info);
    const auto reply = ReadPacket(peer);
    ASSERT_TRUE(reply);
    // Replies are read one per command, so a stray frame bundle or unit message would be taken for
    // the next reply and fail this check.
    ASSERT_EQ(reply->first, OuterOpcode::Actor_Test);
    Actor_Test answer;
    // Partial parsing does not insist that required fields are set; the test looks at the text
    // alone.
    ASSERT_TRUE(answer.ParsePartialFromString(reply->second));
    EXPECT_EQ(answer.info().rfind("error: ", 0), 0u) << answer.info();
    EXPECT_NE(answer.info().find(info), std::string::npos) << answer.info();
  }
  // At the cap itself: exactly 100 frame bundles, then the next command's answer.
  Command(peer, "Frames 100");
  // This second command marks the end: its answer shows that no more bundles follow, without
  // waiting for a time-out.
  Command(peer, "CreateUnits 1");
  int bundles = 0;
  for (;;) {
    const auto packet = ReadPacket(peer);
    ASSERT_TRUE(packet) << bundles;
    if (packet->first != Opcode::FrameMessage) {
      EXPECT_EQ(packet->first, OuterOpcode::Actor_CreateUnits);
      break;
    }
    ++bundles;
  }
  EXPECT_EQ(bundles, 100);
}

TEST_F(DemoServerTest, ATakenPortFailsWithOneClearLineAndLogsNoTrace) {
  boost::asio::io_context io;
  // The acceptor listens on a port chosen by the system and holds it until the test ends, so the
  // server's own bind must fail.
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const uint16_t port = taken.local_endpoint().port();
  try {
    OrvDemo::StartDemoServer(OrvTest::Loopback(port), {});
    FAIL() << "expected a failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "cannot listen on 127.0.0.1:" + std::to_string(port) + ": address already in use");
  }
  EXPECT_TRUE(log.Texts(LogSeverity::Error).empty());
  // A failed start must not leave a half-built component on the scene.
  EXPECT_EQ(Game::Scene()->GetComponent<OrvDemo::DemoServerComponent>(), nullptr);
}

}  // namespace
