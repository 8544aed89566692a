// KService and KChannel over real UDP on 127.0.0.1: the handshake, the control datagrams, the
// idle rule on a manual clock, and a lossy relay between two services.

#include "net/NetTestSupport.h"

#include "net/kcp/KcpEngine.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/OuterOpcode.h"
#include "net/transport/KChannel.h"
#include "net/transport/KService.h"
#include "net/transport/KcpProtocalType.h"
#include "net/transport/SocketError.h"
#include "support/ManualClock.h"

#include <atomic>
#include <map>
#include <mutex>
#include <queue>
#include <random>

namespace {

using namespace OrvModel;
using Bytes = std::vector<uint8_t>;
namespace asio = boost::asio;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

// Lays out 32-bit words in little-endian order, as the control datagrams carry them: 5000 is
// 0x1388 and becomes 88 13 00 00.
Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(w >> (8 * b)));
  }
  return out;
}

// The inverse of Words for one word. The vector must hold at least at + 4 bytes, since nothing is
// checked here. The top byte is widened to unsigned first, because shifting it by 24 could reach
// the sign bit of an int.
uint32_t Word(const Bytes& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Bytes that depend on seed and position, so mixed-up or shifted messages compare unequal.
// Pattern(5, 1) is 13, 18, 23, 28, 33.
Bytes Pattern(std::size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed * 13 + i * 5);
  return bytes;
}

// A plain UDP socket on 127.0.0.1 driven from the test thread.
class RawUdp {
 public:
  // Port 0 lets the system choose a free port, which Port() then reports. Non-blocking mode makes
  // TryReceive return at once when nothing is waiting, so the pumping loops never stall on this
  // socket.
  RawUdp() : socket_(io_, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) { socket_.non_blocking(true); }
  void SendTo(const Bytes& bytes, uint16_t port) {
    socket_.send_to(asio::buffer(bytes), udp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  // A datagram if one is waiting.
  bool TryReceive(Bytes& out) {
    Bytes buffer(65536);
    boost::system::error_code error;
    udp::endpoint from;
    const std::size_t n = socket_.receive_from(asio::buffer(buffer), from, 0, error);
    if (error) return false;
    buffer.resize(n);
    out = std::move(buffer);
    return true;
  }
  uint16_t Port() const { return socket_.local_endpoint().port(); }

 private:
  asio::io_context io_;
  udp::socket socket_;
};

// Never returns: it stays suspended in AcceptChannel between connections. The vector is held by
// reference and must outlive the coroutine, and its Refs hold the accepted channels for the test.
Task<> AcceptAll(KService* service, std::vector<Ref<AChannel>>& into) {
  for (;;) {
    AChannel* channel = co_await service->AcceptChannel();
    into.emplace_back(channel);
  }
}

// Copies each packet's bytes before asking for the next, so the collected messages do not depend
// on the packet's own storage. The target vector must outlive the loop.
Task<> ReceiveAll(AChannel* channel, std::vector<Bytes>& into) {
  for (;;) {
    Packet packet = co_await channel->Recv();
    into.emplace_back(packet.Data(), packet.Data() + packet.Length);
  }
}

class KcpTransportTest : public OrvTest::NetFixture {
 protected:
  // The server binds to a free port, which ServerPort() reads back. The accept loop starts here,
  // before a test can connect, so accepted channels land in the list in the order they arrive.
  void SetUp() override {
    NetFixture::SetUp();
    server = MakeRef<KService>(OrvTest::Loopback(0), settings);
    client = MakeRef<KService>();
    AcceptAll(server.get(), accepted).Detach();
  }
  // Channels go before the services that carry them, and the base fixture comes last. The null
  // checks allow for a setup that ended early.
  void TearDown() override {
    for (auto& channel : accepted) channel->Dispose();
    accepted.clear();
    if (client) client->Dispose();
    if (server) server->Dispose();
    client.reset();
    server.reset();
    NetFixture::TearDown();
  }
  // One frame: the context drain, then both services' updates.
  void Pump() {
    context.Update();
    if (server) server->Update();
    if (client) client->Update();
  }
  // Tests the condition before pumping, so one that already holds costs no frame. It runs once per
  // pass and may do work of its own, such as draining a socket. The deadline uses the real steady
  // clock, so a manual clock in the test cannot stretch or shorten it.
  bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // Runs for a fixed real time. Tests use it when they expect nothing to happen and so have no
  // condition to wait for.
  void PumpFor(std::chrono::milliseconds span) {
    const auto deadline = Clock::now() + span;
    while (Clock::now() < deadline) {
      Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  // Datagrams the raw socket receives while the runtime runs for `span`.
  std::vector<Bytes> Collect(RawUdp& raw, std::chrono::milliseconds span) {
    std::vector<Bytes> out;
    const auto deadline = Clock::now() + span;
    while (Clock::now() < deadline) {
      Pump();
      // The raw socket is drained after each frame, so replies sent in that frame are picked up
      // before the sleep.
      Bytes datagram;
      while (raw.TryReceive(datagram)) out.push_back(datagram);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return out;
  }
  uint16_t ServerPort() const { return server->LocalEndPoint().Port; }
  // A connected pair: a client channel and the server's accepted one.
  std::pair<KChannel*, KChannel*> ConnectPair() {
    // The count taken beforehand shows when the new channel has arrived, and back() is then the
    // server's end. This holds while pairs are connected one at a time. On a timeout the second
    // pointer is null, so callers check it.
    const std::size_t before = accepted.size();
    auto* channel = static_cast<KChannel*>(client->ConnectChannel(OrvTest::Loopback(ServerPort())));
    EXPECT_TRUE(Until([&] { return accepted.size() > before && channel->IsConnected(); }));
    return {channel, accepted.size() > before ? static_cast<KChannel*>(accepted.back().get()) : nullptr};
  }

  KServiceSettings settings;
  Ref<KService> server;
  Ref<KService> client;
  std::vector<Ref<AChannel>> accepted;
};

TEST_F(KcpTransportTest, AcceptedChannelsGetIds1001And1002AndPacketsFlowBothWays) {
  auto [a, acceptedA] = ConnectPair();
  auto [b, acceptedB] = ConnectPair();
  ASSERT_NE(acceptedA, nullptr);
  ASSERT_NE(acceptedB, nullptr);
  EXPECT_EQ(acceptedA->Id, 1001);
  EXPECT_EQ(acceptedB->Id, 1002);
  // Each side's RemoteConn is the id the other side chose: the client sends to 1001, and the
  // server sends to the client's own Conn.
  EXPECT_EQ(a->RemoteConn(), 1001u);
  EXPECT_EQ(acceptedA->RemoteConn(), a->Conn());
  EXPECT_GE(a->Conn(), 1000u);
  EXPECT_EQ(a->ChannelType(), ChannelType::Connect);
  EXPECT_EQ(acceptedA->ChannelType(), ChannelType::Accept);

  std::vector<Bytes> atServer;
  std::vector<Bytes> atClient;
  ReceiveAll(acceptedA, atServer).Detach();
  ReceiveAll(a, atClient).Detach();
  // 60000 bytes is the largest message Send takes; SendsAreRefusedClearly shows 60001 being
  // refused.
  const Bytes big = Pattern(60000, 1);
  a->Send(big.data(), 0, static_cast<int>(big.size()));
  const Bytes flag{0}, opcode{1, 2}, body = Pattern(100, 2);
  // The three parts must arrive as one message of 1 + 2 + 100 = 103 bytes, not as three.
  const std::span<const uint8_t> parts[] = {flag, opcode, body};
  acceptedA->Send(parts);
  ASSERT_TRUE(Until([&] { return atServer.size() == 1 && atClient.size() == 1; }));
  EXPECT_EQ(atServer[0], big);
  Bytes joined = flag;
  joined.insert(joined.end(), opcode.begin(), opcode.end());
  joined.insert(joined.end(), body.begin(), body.end());
  EXPECT_EQ(atClient[0], joined);
}

TEST_F(KcpTransportTest, ConnectRequestsRepeatUntilAnsweredAndHeldSendsFollowInOrder) {
  // Plays the server by hand, so the test decides when the connect request gets its answer.
  RawUdp peer;
  auto* channel = static_cast<KChannel*>(client->ConnectChannel(OrvTest::Loopback(peer.Port())));
  std::vector<int32_t> errors;
  channel->AddErrorCallback([&](AChannel*, int32_t code) { errors.push_back(code); });
  for (int i = 0; i < 3; ++i) {
    const Bytes packet = Pattern(10 + i, static_cast<uint32_t>(i));
    channel->Send(packet.data(), 0, static_cast<int>(packet.size()));
  }
  // A silent peer: the request comes again every 200 ms, and nothing is reported.
  const std::vector<Bytes> requests = Collect(peer, std::chrono::milliseconds(1100));
  // Requests at 0, 200, 400, 600, 800 and 1000 ms make six. One more or less is allowed for
  // scheduling.
  ASSERT_GE(requests.size(), 5u);
  ASSERT_LE(requests.size(), 7u);
  for (const Bytes& request : requests) EXPECT_EQ(request, Words({KcpProtocalType::SYN, channel->Conn()}));
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(channel->IsConnected());

  // The answer: the held sends come out in order, as KCP segments for conversation 5000.
  peer.SendTo(Words({KcpProtocalType::ACK, channel->Conn(), 5000}), client->LocalEndPoint().Port);
  // Plays the remote KCP end. It accepts segments marked 5000, the id given in the answer. Its
  // output is thrown away because this test looks at just one direction, so the channel gets no
  // acknowledgements.
  KcpEngine engine(channel->Conn(), [](const uint8_t*, int) {});
  engine.SetReceiveConversation(5000);
  std::vector<Bytes> received;
  ASSERT_TRUE(Until([&] {
    Bytes datagram;
    while (peer.TryReceive(datagram)) {
      // Requests sent before the answer was handled may still be queued in the socket. They are
      // not KCP segments and must not reach the engine.
      if (Word(datagram, 0) == KcpProtocalType::SYN) continue;
      EXPECT_EQ(engine.Input(datagram), 0);
    }
    Bytes message(100);
    // Receive returns a negative value when no whole message is ready. Zero would be a valid empty
    // message, hence the comparison with >= 0.
    for (int n; (n = engine.Receive(message)) >= 0;) received.emplace_back(message.begin(), message.begin() + n);
    return received.size() == 3;
  }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(received[static_cast<std::size_t>(i)], Pattern(10 + i, static_cast<uint32_t>(i)));
  EXPECT_EQ(channel->RemoteConn(), 5000u);

  // A second answer changes nothing.
  peer.SendTo(Words({KcpProtocalType::ACK, channel->Conn(), 6000}), client->LocalEndPoint().Port);
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(channel->RemoteConn(), 5000u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(KcpTransportTest, ARepeatedConnectRequestGetsTheSameAnswerAndOneChannel) {
  RawUdp peer;
  const Bytes request = Words({KcpProtocalType::SYN, 4242});
  peer.SendTo(request, ServerPort());
  peer.SendTo(request, ServerPort());
  std::vector<Bytes> answers = Collect(peer, std::chrono::milliseconds(100));
  // Each copy of the request is answered, so a client whose first answer was lost can still
  // connect. The second copy must not create a second channel.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], Words({KcpProtocalType::ACK, 4242, 1001}));
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_EQ(accepted.size(), 1u);
  EXPECT_EQ(server->ChannelCount(), 1u);
  // The same id from another endpoint is another peer.
  RawUdp other;
  // A pending peer is told apart by endpoint and id together, so the same 4242 from a new port
  // gets its own channel, 1002.
  other.SendTo(request, ServerPort());
  answers = Collect(other, std::chrono::milliseconds(100));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], Words({KcpProtocalType::ACK, 4242, 1002}));
}

TEST_F(KcpTransportTest, MalformedAndUnknownDatagramsAreIgnored) {
  RawUdp peer;
  const std::vector<Bytes> junk = {
      Bytes{1, 0, 0},                                      // 3 bytes
      Words({KcpProtocalType::ACK, 1001}),                 // an 8-byte datagram starting with 2
      Words({KcpProtocalType::SYN, 77, 0}),                // a connect request of 12 bytes
      Words({KcpProtocalType::FIN, 77, 1001}),             // a disconnect for no channel
      Words({5555, 0x5100, 0, 0, 0, 0}),                   // a segment for an unknown id
  };
  for (const Bytes& datagram : junk) peer.SendTo(datagram, ServerPort());
  // Sending no reply matters as much as creating no channel: none of these datagrams may draw an
  // answer.
  EXPECT_TRUE(Collect(peer, std::chrono::milliseconds(100)).empty());
  EXPECT_EQ(server->ChannelCount(), 0u);
  EXPECT_TRUE(accepted.empty());
  // The service still works.
  auto [channel, acceptedChannel] = ConnectPair();
  EXPECT_NE(acceptedChannel, nullptr);
}

TEST_F(KcpTransportTest, SegmentsFromAnotherEndpointAreIgnoredAndCounted) {
  RawUdp peer;
  // The handshake is done by hand, so the test owns the peer's socket and can build its segments
  // itself. The first accepted channel has id 1001, which the engines below use.
  peer.SendTo(Words({KcpProtocalType::SYN, 900001}), ServerPort());
  ASSERT_TRUE(Until([&] { return accepted.size() == 1; }));
  std::vector<Bytes> packets;
  ReceiveAll(accepted[0].get(), packets).Detach();
  // A segment for channel 1001 carrying a whole message, from a stranger.
  RawUdp stranger;
  // The conversation id is right and the segment is well formed. The sender's endpoint alone
  // differs, so this isolates the endpoint check.
  KcpEngine forger(1001, [&](const uint8_t* data, int size) { stranger.SendTo(Bytes(data, data + size), ServerPort()); });
  // In KCP's argument order this is no-delay mode, a 10 ms interval, no fast resend and no
  // congestion window. With the congestion window off, the first Update can flush the queued
  // segments at once.
  forger.SetNoDelay(1, 10, 0, 1);
  const Bytes message = Pattern(20, 9);
  forger.Send(message);
  forger.Update(1);
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(packets.empty());
  EXPECT_EQ(server->ForgedDatagrams(), 1u);
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "instead of 127.0.0.1:" + std::to_string(peer.Port())));
  // The same segment from the channel's peer is taken.
  KcpEngine real(1001, [&](const uint8_t* data, int size) { peer.SendTo(Bytes(data, data + size), ServerPort()); });
  real.SetNoDelay(1, 10, 0, 1);
  real.Send(message);
  real.Update(1);
  ASSERT_TRUE(Until([&] { return packets.size() == 1; }));
  EXPECT_EQ(packets[0], message);
}

TEST_F(KcpTransportTest, TwoMessagesFromOneDatagramAreBothDelivered) {
  RawUdp peer;
  peer.SendTo(Words({KcpProtocalType::SYN, 31337}), ServerPort());
  ASSERT_TRUE(Until([&] { return accepted.size() == 1; }));
  std::vector<Bytes> datagrams;
  // Output is captured instead of sent, so the test can confirm that both messages share one
  // datagram before the server sees it.
  KcpEngine engine(1001, [&](const uint8_t* data, int size) { datagrams.emplace_back(data, data + size); });
  engine.SetNoDelay(1, 10, 0, 1);
  engine.Send(Pattern(5, 1));
  engine.Send(Pattern(7, 2));
  engine.Update(1);
  ASSERT_EQ(datagrams.size(), 1u);  // both segments in one datagram
  peer.SendTo(datagrams[0], ServerPort());
  auto* channel = accepted[0].get();
  bool first = false;
  // Takes a single message and then stops asking, so the second one has no waiting receiver when
  // it is decoded.
  [](AChannel* ch, bool& done) -> Task<> {
    Packet packet = co_await ch->Recv();
    EXPECT_EQ(Bytes(packet.Data(), packet.Data() + packet.Length), Pattern(5, 1));
    done = true;
  }(channel, first).Detach();
  ASSERT_TRUE(Until([&] { return first; }));
  // The second waits in the channel: the next receive has it at once.
  Task<Packet> next = channel->Recv();
  // No frame is pumped between the Recv call and this check, so the message must already have been
  // queued in the channel.
  ASSERT_TRUE(next.IsCompleted());
  bool second = false;
  [](Task<Packet> task, bool& done) -> Task<> {
    Packet packet = co_await task;
    EXPECT_EQ(Bytes(packet.Data(), packet.Data() + packet.Length), Pattern(7, 2));
    done = true;
  }(std::move(next), second).Detach();
  // Awaiting a finished task does not suspend, so the coroutine has run to its end inside Detach.
  EXPECT_TRUE(second);
}

TEST_F(KcpTransportTest, DisconnectDatagramsReachTheOwnerBothWays) {
  RawUdp peer;
  peer.SendTo(Words({KcpProtocalType::SYN, 111111}), ServerPort());
  peer.SendTo(Words({KcpProtocalType::SYN, 222222}), ServerPort());
  ASSERT_TRUE(Until([&] { return accepted.size() == 2; }));
  // Takes the handshake answers out of the socket, otherwise they would be counted among the
  // disconnect datagrams below.
  Collect(peer, std::chrono::milliseconds(20));  // the two answers
  std::map<int64_t, std::vector<int32_t>> errors;
  for (auto& channel : accepted) {
    channel->AddErrorCallback([&](AChannel* ch, int32_t code) { errors[ch->Id].push_back(code); });
  }
  // Our side closes: exactly four disconnect datagrams.
  accepted[0]->Dispose();
  std::vector<Bytes> sent = Collect(peer, std::chrono::milliseconds(100));
  ASSERT_EQ(sent.size(), 4u);
  // The closing side's id comes first, then the receiver's: FIN, 1001, 111111. UDP may lose any
  // single copy, so it is sent several times.
  for (const Bytes& datagram : sent) EXPECT_EQ(datagram, Words({KcpProtocalType::FIN, 1001, 111111}));
  // Closing a channel locally is not an error, so its own callback stays silent.
  EXPECT_TRUE(errors[1001].empty());
  // The peer closes: the owner hears 10052, then the channel is disposed.
  peer.SendTo(Words({KcpProtocalType::FIN, 222222, 1002}), ServerPort());
  ASSERT_TRUE(Until([&] { return accepted[1]->IsDisposed(); }));
  EXPECT_EQ(errors[1002], (std::vector<int32_t>{10052}));
  PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(server->ChannelCount(), 0u);
}

TEST_F(KcpTransportTest, AZeroLengthMessageReportsTheDisconnectCode) {
  RawUdp peer;
  peer.SendTo(Words({KcpProtocalType::SYN, 515151}), ServerPort());
  ASSERT_TRUE(Until([&] { return accepted.size() == 1; }));
  std::vector<int32_t> errors;
  accepted[0]->AddErrorCallback([&](AChannel*, int32_t code) { errors.push_back(code); });
  KcpEngine engine(1001, [&](const uint8_t* data, int size) { peer.SendTo(Bytes(data, data + size), ServerPort()); });
  engine.SetNoDelay(1, 10, 0, 1);
  // An empty message still travels as a KCP segment with no payload. The receiving channel treats
  // it as a disconnect and reports 10052, the same code as for a disconnect datagram.
  engine.Send(Bytes{});
  engine.Update(1);
  ASSERT_TRUE(Until([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, (std::vector<int32_t>{10052}));
}

TEST_F(KcpTransportTest, AFloodOfConnectRequestsIsBounded) {
  server->Dispose();
  accepted.clear();
  // Replaces the fixture's server with one that allows three pending channels, so five requests
  // are enough to pass the limit.
  KServiceSettings small;
  small.MaxPendingChannels = 3;
  server = MakeRef<KService>(OrvTest::Loopback(0), small);
  AcceptAll(server.get(), accepted).Detach();
  RawUdp peer;
  // Five ids from one endpoint count as five separate peers. Three are answered, and the other two
  // are dropped with a warning and get no reply.
  for (uint32_t conn = 5000; conn < 5005; ++conn) peer.SendTo(Words({KcpProtocalType::SYN, conn}), ServerPort());
  const std::vector<Bytes> answers = Collect(peer, std::chrono::milliseconds(100));
  EXPECT_EQ(answers.size(), 3u);
  EXPECT_EQ(server->PendingChannelCount(), 3u);
  EXPECT_TRUE(log.Contains(LogSeverity::Warning, "connect request from 127.0.0.1:" + std::to_string(peer.Port()) + " dropped"));
  // A channel whose peer speaks is no longer pending: room for one more.
  KcpEngine engine(1001, [&](const uint8_t* data, int size) { peer.SendTo(Bytes(data, data + size), ServerPort()); });
  engine.SetNoDelay(1, 10, 0, 1);
  engine.Send(Pattern(4, 0));
  engine.Update(1);
  ASSERT_TRUE(Until([&] { return server->PendingChannelCount() == 2; }));
  peer.SendTo(Words({KcpProtocalType::SYN, 6000}), ServerPort());
  ASSERT_TRUE(Until([&] { return accepted.size() == 4; }));
}

TEST_F(KcpTransportTest, SendsAreRefusedClearly) {
  auto [channel, acceptedChannel] = ConnectPair();
  // One byte over the limit. The refusal comes from Send itself, as an exception, before the
  // channel is disposed.
  const Bytes tooBig(60001);
  EXPECT_THROW(channel->Send(tooBig.data(), 0, static_cast<int>(tooBig.size())), ArgumentException);
  channel->Dispose();
  try {
    // Just 10 bytes this time, so the size limit cannot be what refuses the call; the disposed
    // state is.
    channel->Send(tooBig.data(), 0, 10);
    FAIL() << "a disposed channel must refuse sends";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "KChannel已经被Dispose, 不能发送消息");
  }
  try {
    (void)channel->Recv();
    FAIL() << "a disposed channel must refuse receives";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "KChannel已经被Dispose, 不能接收消息");
  }
}

TEST_F(KcpTransportTest, APeerMessageOver60000BytesIsDroppedAndTheNextOneStillArrives) {
  RawUdp peer;
  peer.SendTo(Words({KcpProtocalType::SYN, 777}), ServerPort());
  ASSERT_TRUE(Until([&] { return accepted.size() == 1; }));
  std::vector<Bytes> packets;
  ReceiveAll(accepted[0].get(), packets).Detach();
  KcpEngine engine(1001, [&](const uint8_t* data, int size) { peer.SendTo(Bytes(data, data + size), ServerPort()); });
  // An MTU of 512 less KCP's 24-byte header leaves 488 bytes per segment, and 61000 / 488 is
  // exactly 125 fragments. The window of 128 is set so that the whole message fits.
  engine.SetMtu(512);
  engine.SetNoDelay(1, 10, 0, 1);
  engine.SetWindowSize(128, 128);
  ASSERT_GT(engine.Send(Pattern(61000, 1)), 0);  // 125 fragments: the engine carries it, a packet may not be so long
  ASSERT_GT(engine.Send(Pattern(10, 2)), 0);
  uint32_t now = 1;
  ASSERT_TRUE(Until([&] {
    // Engine time moves 10 ms per pass, faster than real time, so flushes and resends come
    // quickly. The datagrams fed back below carry the server's acknowledgements, without which the
    // engine would keep resending.
    engine.Update(now += 10);
    Bytes datagram;
    while (peer.TryReceive(datagram)) engine.Input(datagram);
    // One packet is enough to end the wait: it must be the second message, since the large one is
    // dropped after reassembly without closing the channel.
    return packets.size() == 1;
  }));
  EXPECT_EQ(packets[0], Pattern(10, 2));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "packet too large, size: 61000"));
  EXPECT_FALSE(accepted[0]->IsDisposed());
}

TEST_F(KcpTransportTest, UnsentBytesAreBoundedPerChannel) {
  // The first 600 bytes fit under 1000, but the second packet would make 1200. The peer never
  // answers, so nothing is sent in the meantime and the held bytes stay counted.
  client->SendBufferLimit = 1000;
  RawUdp silent;
  auto* channel = client->ConnectChannel(OrvTest::Loopback(silent.Port()));
  std::vector<int32_t> errors;
  channel->AddErrorCallback([&](AChannel*, int32_t code) { errors.push_back(code); });
  const Bytes packet(600);
  channel->Send(packet.data(), 0, static_cast<int>(packet.size()));
  channel->Send(packet.data(), 0, static_cast<int>(packet.size()));  // past the limit: dropped
  EXPECT_TRUE(channel->IsSendOverflowed());
  EXPECT_TRUE(errors.empty());  // reported at the next drain, not inside Send
  // Draining the context alone delivers the error, with no service update. The callback therefore
  // never runs inside the caller's Send.
  context.Update();
  EXPECT_EQ(errors, (std::vector<int32_t>{SocketError::NoBufferSpace}));
}

// The idle rule on a manual clock: more than 20000 ms without a message reports 10101.
TEST_F(KcpTransportTest, AConnectedChannelSilentFor20001MsReportsIdle) {
  OrvTest::ManualClock clock(1'700'000'000'000);
  // New services, so that every clock reading they make is the manual one.
  for (auto& channel : accepted) channel->Dispose();
  accepted.clear();
  server->Dispose();
  client->Dispose();
  server = MakeRef<KService>(OrvTest::Loopback(0));
  client = MakeRef<KService>();
  AcceptAll(server.get(), accepted).Detach();
  auto [channel, acceptedChannel] = ConnectPair();
  ASSERT_NE(acceptedChannel, nullptr);
  std::vector<int32_t> errors;
  channel->AddErrorCallback([&](AChannel*, int32_t code) { errors.push_back(code); });
  // The server side's code is negated so that one list shows which end reported. Sorting then
  // removes any dependence on which reported first.
  acceptedChannel->AddErrorCallback([&](AChannel*, int32_t code) { errors.push_back(-code); });
  // Exactly 20000 ms is still allowed; the one extra millisecond below tips it over. The real time
  // spent pumping does not count towards the idle limit.
  clock.Advance(20000);
  PumpFor(std::chrono::milliseconds(30));
  EXPECT_TRUE(errors.empty());
  clock.Advance(1);
  PumpFor(std::chrono::milliseconds(30));
  std::sort(errors.begin(), errors.end());
  // One entry from each side, although many frames run after the limit has passed: idleness is
  // reported once per channel.
  EXPECT_EQ(errors, (std::vector<int32_t>{-10101, 10101}));
}

// ---- a lossy link ----

// An in-process UDP relay on 127.0.0.1 between one client and one server: drops, duplicates,
// delays (and so reorders) datagrams in both directions.
class LossyRelay {
 public:
  // The thread starts in the constructor body, after the members are initialised and the socket is
  // non-blocking. Run would otherwise hang in receive_from and never see the stop flag.
  LossyRelay(uint16_t serverPort, double loss)
      : server_(asio::ip::make_address("127.0.0.1"), serverPort),
        socket_(io_, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        loss_(loss) {
    socket_.non_blocking(true);
    thread_ = std::thread([this] { Run(); });
  }
  // The thread uses the socket and the other members, so it is joined before they are destroyed.
  // Datagrams still held at that moment are discarded.
  ~LossyRelay() {
    stop_ = true;
    thread_.join();
  }
  uint16_t Port() const { return socket_.local_endpoint().port(); }
  uint64_t Dropped() const { return dropped_; }

 private:
  struct Held {
    Clock::time_point due;
    udp::endpoint to;
    Bytes bytes;
    // Together with std::greater this puts the datagram with the earliest due time on top of the
    // queue, where the send loop looks.
    bool operator>(const Held& other) const { return due > other.due; }
  };
  void Run() {
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> roll(0.0, 1.0);
    std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
    Bytes buffer(65536);
    while (!stop_) {
      udp::endpoint from;
      boost::system::error_code error;
      const std::size_t n = socket_.receive_from(asio::buffer(buffer), from, 0, error);
      if (!error) {
        // Whatever does not come from the server is taken as the client, so one relay serves one
        // client. The client sends first, so its endpoint is known by the time the server replies.
        // Each side sees just the relay's address.
        if (from != server_) client_ = from;
        const udp::endpoint to = from == server_ ? client_ : server_;
        if (roll(random) < loss_) {
          ++dropped_;
        } else {
          // About one surviving datagram in twenty is sent twice. Each copy draws its own delay of
          // 0 to 20 ms, so later datagrams can overtake earlier ones.
          const int copies = roll(random) < 0.05 ? 2 : 1;
          for (int c = 0; c < copies; ++c) {
            const auto delay = std::chrono::microseconds(static_cast<int>(roll(random) * 20000));
            held.push({Clock::now() + delay, to, Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n))});
          }
        }
        // Goes straight back to receiving, so the socket is emptied before held datagrams are sent
        // or the thread sleeps.
        continue;
      }
      while (!held.empty() && held.top().due <= Clock::now()) {
        boost::system::error_code ignored;
        // A failed send is simply one more lost datagram, which KCP has to recover from like the
        // others.
        socket_.send_to(asio::buffer(held.top().bytes), held.top().to, 0, ignored);
        held.pop();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  asio::io_context io_;
  udp::endpoint server_;
  udp::endpoint client_;
  udp::socket socket_;
  double loss_;
  std::atomic<bool> stop_{false};
  // Atomic because the relay's thread counts while the test thread reads.
  std::atomic<uint64_t> dropped_{0};
  std::thread thread_;
};

// The parameter is the fraction of datagrams dropped in each direction, from 0 to 1.
class KcpLossyLinkTest : public OrvTest::NetFixture, public testing::WithParamInterface<double> {};

TEST_P(KcpLossyLinkTest, EveryMessageArrivesOnceInOrderAndCallsComplete) {
  auto* server = AddServer(NetworkProtocol::KCP);
  auto* client = AddClient(NetworkProtocol::KCP);
  // Sits between the two services: the session connects to the relay's port and never learns the
  // server's. As a local it is destroyed, and its thread joined, before the fixture's teardown.
  LossyRelay relay(server->Port(), GetParam());
  Session* session = client->Create(OrvTest::Loopback(relay.Port()));
  ASSERT_NE(session, nullptr);
  // Installed before anything is sent, so no ping goes unanswered. The response repeats the
  // request's rpc id, which ties it to the waiting Call; other messages need no reply.
  server->Recorder()->onPacket = [](OrvTest::Received& request) {
    if (request.opcode != OuterOpcode::C2R_Ping) return;
    R2C_Ping response;
    response.set_rpcid(MessageInterfaces::GetRpcId(*request.message));
    response.set_error(0);
    response.set_message("");
    request.session->Reply(response);
  };
  constexpr int kMessages = 150;
  for (int i = 0; i < kMessages; ++i) {
    Actor_Test message;
    message.set_rpcid(0);
    message.set_actorid(i);
    // Lengths vary to mix small and fragmented messages. Message 0 is 3000 times 'a', message 1 is
    // a single 'b', and message 7 is 3000 times 'h'. The actor id carries the sequence number
    // checked below.
    message.set_info(std::string(static_cast<std::size_t>(i % 7 == 0 ? 3000 : i), static_cast<char>('a' + i % 26)));
    session->Send(message);
  }
  int completed = 0;
  // The ten calls start without waiting for each other, so their replies overlap and each must
  // find its own caller.
  for (int i = 0; i < 10; ++i) {
    [](Session* s, int& done) -> Task<> {
      C2R_Ping ping;
      co_await s->Call(ping);
      ++done;
    }(session, completed).Detach();
  }
  // Waits for both directions: 150 messages plus 10 pings at the server, and 10 replies at the
  // client. The long limit leaves time for resends at the higher loss rate.
  ASSERT_TRUE(RunUntil([&] { return server->Recorder()->received.size() == kMessages + 10 && completed == 10; },
                       std::chrono::seconds(30)));
  int index = 0;
  for (auto& received : server->Recorder()->received) {
    // Pings share the recorder and are skipped, so index counts just the ordered messages. The
    // opcode check also makes the cast below valid.
    if (received.opcode != OuterOpcode::Actor_Test) continue;
    auto& message = static_cast<Actor_Test&>(*received.message);
    EXPECT_EQ(message.actorid(), index);
    EXPECT_EQ(message.info(), std::string(static_cast<std::size_t>(index % 7 == 0 ? 3000 : index), static_cast<char>('a' + index % 26)));
    ++index;
  }
  // With the per-message checks above, this rules out gaps, repeats and reordering alike.
  EXPECT_EQ(index, kMessages);
  // Makes sure the link really lost something; otherwise the test would pass without exercising
  // recovery.
  EXPECT_GT(relay.Dropped(), 0u);
  EXPECT_FALSE(session->IsDisposed());
}

INSTANTIATE_TEST_SUITE_P(Loss, KcpLossyLinkTest, testing::Values(0.1, 0.3),
                         [](const testing::TestParamInfo<double>& info) {
                           // gtest allows just letters, digits and underscores in these names, so
                           // 0.1 becomes Percent10 and 0.3 becomes Percent30.
                           return "Percent" + std::to_string(static_cast<int>(info.param * 100));
                         });

}  // namespace
