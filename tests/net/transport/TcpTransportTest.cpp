#include "net/transport/NetworkThread.h"
#include "net/transport/SocketError.h"
#include "net/transport/TChannel.h"
#include "net/transport/TService.h"

#include "core/Exception.h"
#include "core/OneThreadSynchronizationContext.h"
#include "support/AllocationCounter.h"
#include "support/Counted.h"
#include "support/FrameworkFixture.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace OrvModel;
namespace asio = boost::asio;
using asio::ip::tcp;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

const asio::ip::address Loopback = asio::ip::make_address("127.0.0.1");

Bytes Body(std::size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
  return bytes;
}

Bytes Frame(const Bytes& packet, std::size_t length) {
  Bytes framed{static_cast<uint8_t>(length & 0xff), static_cast<uint8_t>(length >> 8)};
  framed.insert(framed.end(), packet.begin(), packet.end());
  return framed;
}
Bytes Frame(const Bytes& packet) { return Frame(packet, packet.size()); }

// One Recv, collected: its packet's bytes (copied at once, the array is reused) or its failure.
struct Received {
  bool done = false;
  Bytes bytes;
  std::exception_ptr error;
};

Task<> Collect(Task<Packet> task, Received& out) {
  try {
    const Packet packet = co_await task;
    out.bytes.assign(packet.Data(), packet.Data() + packet.Length);
  } catch (...) {
    out.error = std::current_exception();
  }
  out.done = true;
}

// A session-like consumer: receives `count` packets one after the other.
Task<> Consume(Ref<AChannel> channel, std::vector<Bytes>& out, std::size_t count) {
  while (out.size() < count) {
    const Packet packet = co_await channel->Recv();
    out.emplace_back(packet.Data(), packet.Data() + packet.Length);
  }
}

// The peer side in a test: plain blocking Asio sockets on their own io_context (never run).
class RawPeer {
 public:
  RawPeer() : socket_(io_) {}
  explicit RawPeer(tcp::socket socket) : socket_(std::move(socket)) {}

  void Connect(const IPEndPoint& to) {
    socket_.connect(tcp::endpoint(to.Address, to.Port));
    socket_.set_option(tcp::no_delay(true));
  }
  void Write(const Bytes& bytes) { asio::write(socket_, asio::buffer(bytes)); }
  void Close() {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }
  tcp::socket& Socket() { return socket_; }

 private:
  asio::io_context io_;
  tcp::socket socket_;
};

// A plain listener for the runtime's connecting channels.
class RawListener {
 public:
  RawListener() : acceptor_(io_, tcp::endpoint(Loopback, 0)) {}
  IPEndPoint EndPoint() const { return IPEndPoint(Loopback, acceptor_.local_endpoint().port()); }
  tcp::socket Accept() {
    tcp::socket socket(io_);
    acceptor_.accept(socket);
    return socket;
  }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
};

class TcpTransportTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    context.Install();
  }
  void TearDown() override {
    services.clear();
    Drain();
    // Whatever is still in flight completes and is drained before the context goes away.
    NetworkThread::Stop();
    Drain();
    FrameworkFixture::TearDown();
    Drain();
  }

  void Drain() { context.Update(); }

  // Drains the main-thread context until `done` holds or the time is up.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      context.Update();
      std::this_thread::sleep_for(100us);
    }
    return true;
  }
  // Drains for a while whatever happens (to see that nothing more does).
  void RunFor(std::chrono::milliseconds time) {
    RunUntil([] { return false; }, time);
  }

  Ref<TService> Listening() {
    services.push_back(MakeRef<TService>(IPEndPoint(Loopback, 0)));
    return services.back();
  }
  Ref<TService> Connecting() {
    services.push_back(MakeRef<TService>());
    return services.back();
  }

  // Accepts one channel on `service` for a raw peer that connects to it.
  Ref<AChannel> AcceptFrom(TService& service, RawPeer& peer) {
    AChannel* accepted = nullptr;
    auto accept = [](TService& s, AChannel*& out) -> Task<> { out = co_await s.AcceptChannel(); };
    accept(service, accepted).Detach();
    peer.Connect(service.LocalEndPoint());
    EXPECT_TRUE(RunUntil([&] { return accepted != nullptr; }));
    return Ref<AChannel>(accepted);
  }

  // Reads exactly `count` bytes from a raw socket while draining the main thread.
  Bytes ReadExactly(tcp::socket& socket, std::size_t count) {
    socket.non_blocking(true);
    Bytes bytes(count);
    std::size_t got = 0;
    RunUntil([&] {
      boost::system::error_code error;
      got += socket.read_some(asio::buffer(bytes.data() + got, count - got), error);
      return got == count || (error && error != asio::error::would_block);
    });
    bytes.resize(got);
    return bytes;
  }

  // Counts the error codes a channel reports.
  static void Record(AChannel& channel, std::vector<int32_t>& codes) {
    channel.AddErrorCallback([&codes](AChannel*, int32_t code) { codes.push_back(code); });
  }

  OneThreadSynchronizationContext context;
  std::vector<Ref<TService>> services;
};

class TcpTransportAddressTest : public TcpTransportTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TcpTransportAddressTest, PacketsTravelBothWaysBetweenAConnectingAndAListeningService) {
  const asio::ip::address address = asio::ip::make_address(GetParam());
  services.push_back(MakeRef<TService>(IPEndPoint(address, 0)));
  Ref<TService> server = services.back();
  Ref<TService> client = Connecting();
  AChannel* accepted = nullptr;
  [](TService& s, AChannel*& out) -> Task<> { out = co_await s.AcceptChannel(); }(*server, accepted).Detach();

  Ref<AChannel> channel(client->ConnectChannel(server->LocalEndPoint()));
  EXPECT_EQ(channel->ChannelType(), ChannelType::Connect);
  EXPECT_EQ(client->GetChannel(channel->Id), channel.get());
  const uint8_t flag[1] = {0};
  const uint8_t opcode[2] = {0x71, 0x00};
  const Bytes body = Body(500, 3);
  const std::span<const uint8_t> parts[] = {flag, opcode, body};
  channel->Send(parts);

  ASSERT_TRUE(RunUntil([&] { return accepted != nullptr; }));
  EXPECT_EQ(accepted->ChannelType(), ChannelType::Accept);
  EXPECT_EQ(accepted->RemoteAddress().Address, address);
  EXPECT_EQ(server->GetChannel(accepted->Id), accepted);

  Received atServer;
  Collect(accepted->Recv(), atServer).Detach();
  ASSERT_TRUE(RunUntil([&] { return atServer.done; }));
  ASSERT_FALSE(atServer.error);
  ASSERT_EQ(atServer.bytes.size(), 503u);
  EXPECT_EQ(atServer.bytes[1], 0x71);
  EXPECT_EQ(Bytes(atServer.bytes.begin() + 3, atServer.bytes.end()), body);

  const Bytes reply = Body(70000 / 2, 9);
  accepted->Send(reply.data(), 0, static_cast<int>(reply.size()));
  Received atClient;
  Collect(channel->Recv(), atClient).Detach();
  ASSERT_TRUE(RunUntil([&] { return atClient.done; }));
  EXPECT_EQ(atClient.bytes, reply);
}

INSTANTIATE_TEST_SUITE_P(Loopback, TcpTransportAddressTest, ::testing::Values("127.0.0.1", "::1"),
                         [](const auto& info) { return std::string(info.index == 0 ? "IPv4" : "IPv6"); });

TEST_F(TcpTransportTest, PacketsSentBeforeTheConnectCompletesAreWrittenInOrder) {
  RawListener listener;
  Ref<TService> client = Connecting();
  Ref<AChannel> channel(client->ConnectChannel(listener.EndPoint()));
  Bytes expected;
  for (uint8_t i = 0; i < 5; ++i) {
    const Bytes packet = Body(100 + i * 3000u, i);
    channel->Send(packet.data(), 0, static_cast<int>(packet.size()));
    const Bytes framed = Frame(packet);
    expected.insert(expected.end(), framed.begin(), framed.end());
  }
  EXPECT_FALSE(static_cast<TChannel&>(*channel).IsConnected()) << "nothing has been drained yet";
  tcp::socket peer = listener.Accept();
  EXPECT_EQ(ReadExactly(peer, expected.size()), expected);
}

TEST_F(TcpTransportTest, TwoPacketsInOneReadAreBothDelivered) {
  Ref<TService> server = Listening();
  RawPeer peer;
  Ref<AChannel> channel = AcceptFrom(*server, peer);
  Received first;
  Collect(channel->Recv(), first).Detach();
  Bytes both = Frame(Body(10, 1));
  const Bytes second = Frame(Body(20, 2));
  both.insert(both.end(), second.begin(), second.end());
  peer.Write(both);

  ASSERT_TRUE(RunUntil([&] { return first.done; }));
  EXPECT_EQ(first.bytes, Body(10, 1));
  Task<Packet> next = channel->Recv();
  EXPECT_TRUE(next.IsCompleted()) << "the second packet was already buffered";
  Received secondReceived;
  Collect(std::move(next), secondReceived).Detach();
  EXPECT_EQ(secondReceived.bytes, Body(20, 2));
}

TEST_F(TcpTransportTest, APacketOverManyReadsAndAcrossChunksIsDeliveredWhole) {
  Ref<TService> server = Listening();
  RawPeer peer;
  Ref<AChannel> channel = AcceptFrom(*server, peer);
  // 8000 bytes first, so the second packet straddles the 8192-byte chunk boundary twice.
  const std::vector<Bytes> packets{Body(8000, 1), Body(20000, 2)};
  std::vector<Bytes> received;
  Consume(channel, received, packets.size()).Detach();
  Bytes stream = Frame(packets[0]);
  const Bytes framed = Frame(packets[1]);
  stream.insert(stream.end(), framed.begin(), framed.end());
  for (std::size_t at = 0; at < stream.size(); at += 1499) {
    peer.Write(Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + 1499)));
    RunFor(1ms);
  }
  ASSERT_TRUE(RunUntil([&] { return received.size() == packets.size(); }));
  EXPECT_EQ(received, packets);
}

TEST_F(TcpTransportTest, LengthsOfZeroAndSixtyThousandAreAccepted) {
  Ref<TService> server = Listening();
  RawPeer peer;
  Ref<AChannel> channel = AcceptFrom(*server, peer);
  std::vector<Bytes> received;
  Consume(channel, received, 2).Detach();
  Bytes stream = Frame({});
  const Bytes largest = Frame(Body(60000, 5));
  stream.insert(stream.end(), largest.begin(), largest.end());
  peer.Write(stream);
  ASSERT_TRUE(RunUntil([&] { return received.size() == 2; }));
  EXPECT_TRUE(received[0].empty());
  EXPECT_EQ(received[1], Body(60000, 5));
}

TEST_F(TcpTransportTest, ALengthAboveSixtyThousandEndsTheReceiveLoopWithMinusOne) {
  Ref<TService> server = Listening();
  RawPeer peer;
  Ref<AChannel> channel = AcceptFrom(*server, peer);
  std::vector<int32_t> codes;
  Record(*channel, codes);
  Received pending;
  Collect(channel->Recv(), pending).Detach();
  peer.Write(Frame(Body(10, 1), 60001));
  ASSERT_TRUE(RunUntil([&] { return !codes.empty(); }));
  EXPECT_EQ(codes, std::vector<int32_t>{-1});
  // The peer's bytes are at fault: one line naming it, without a stack trace.
  EXPECT_EQ(log.Texts(LogSeverity::Error),
            std::vector<std::string>{channel->RemoteAddress().ToString() + ": packet too large, size: 60001"});
  EXPECT_FALSE(pending.done);
}

TEST_F(TcpTransportTest, APeerThatNeverReadsPassesTheSendBufferLimitAndTheChannelReportsNoBufferSpace) {
  Ref<TService> server = Listening();
  EXPECT_EQ(server->SendBufferLimit, 16 * 1024 * 1024) << "the default";
  constexpr int64_t Limit = 1024 * 1024;
  server->SendBufferLimit = Limit;
  RawPeer peer;
  peer.Socket().open(tcp::v4());
  peer.Socket().set_option(asio::socket_base::receive_buffer_size(4096));
  auto channel = Ref<TChannel>(static_cast<TChannel*>(AcceptFrom(*server, peer).get()));
  EXPECT_EQ(channel->SendBufferLimit, Limit);
  std::vector<int32_t> codes;
  Record(*channel, codes);
  const Bytes packet = Body(60000, 3);
  int sent = 0;
  // The kernel's buffers take a few megabytes; past them the channel's own buffer fills.
  while (!channel->IsSendOverflowed() && sent < 2000) {
    channel->Send(packet.data(), 0, static_cast<int>(packet.size()));
    ++sent;
    ASSERT_LE(channel->SendBuffer().Length(), Limit);
    if (sent % 16 == 0) RunFor(1ms);
  }
  ASSERT_TRUE(channel->IsSendOverflowed()) << sent << " packets sent without passing the limit";
  // Reported at the next drain, not inside Send; later sends are dropped.
  EXPECT_TRUE(codes.empty());
  const int64_t held = channel->SendBuffer().Length();
  channel->Send(packet.data(), 0, static_cast<int>(packet.size()));
  EXPECT_EQ(channel->SendBuffer().Length(), held);
  ASSERT_TRUE(RunUntil([&] { return !codes.empty(); }));
  EXPECT_EQ(codes, std::vector<int32_t>{SocketError::NoBufferSpace});
  const auto errors = log.Texts(LogSeverity::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(channel->RemoteAddress().ToString() + ": send buffer full: ", 0), 0u) << errors[0];
}

TEST_F(TcpTransportTest, EveryPendingConnectionIsAcceptedWithinAFewFrames) {
  Ref<TService> server = Listening();
  constexpr std::size_t Count = 300;
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (std::size_t i = 0; i < Count; ++i) {
    peers.push_back(std::make_unique<RawPeer>());
    peers.back()->Connect(server->LocalEndPoint());  // completes from the listen backlog
  }
  std::size_t accepted = 0;
  auto loop = [](TService& s, std::size_t& count) -> Task<> {
    try {
      for (;;) {
        co_await s.AcceptChannel();
        ++count;
      }
    } catch (const SocketException&) {
      // the service is disposed at the end of the test
    }
  };
  loop(*server, accepted).Detach();
  // Frames of 10 ms (a server at 100 frames per second), each starting with the drain.
  int frames = 0;
  while (accepted < Count && frames < 200) {
    context.Update();
    ++frames;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(accepted, Count);
  // One trip to the I/O thread takes every connection already pending, not about one per frame as
  // before; the margin is for loaded machines.
  EXPECT_LE(frames, 20) << "frames to accept " << Count << " pending connections";
  EXPECT_EQ(server->ChannelCount(), Count);
}

TEST_F(TcpTransportTest, ThePeerClosingReportsNetworkResetOnceAndDisposingAfterwardsNothing) {
  Ref<TService> server = Listening();
  RawPeer peer;
  Ref<AChannel> channel = AcceptFrom(*server, peer);
  std::vector<int32_t> codes;
  Record(*channel, codes);
  peer.Close();
  ASSERT_TRUE(RunUntil([&] { return !codes.empty(); }));
  RunFor(50ms);
  EXPECT_EQ(codes, std::vector<int32_t>{10052});
  channel->Dispose();
  RunFor(50ms);
  EXPECT_EQ(codes, std::vector<int32_t>{10052});
  EXPECT_EQ(server->GetChannel(channel->Id), nullptr) << "disposal removed it from its service";
}

TEST_F(TcpTransportTest, ARefusedConnectReportsItsSocketErrorAndLogsItsName) {
  // A port bound without listening: connecting to it is refused, and the connecting socket
  // cannot be given that same port (which would connect it to itself).
  asio::io_context io;
  tcp::socket bound(io, tcp::endpoint(Loopback, 0));
  const IPEndPoint closed(Loopback, bound.local_endpoint().port());
  Ref<TService> client = Connecting();
  Ref<AChannel> channel(client->ConnectChannel(closed));
  std::vector<int32_t> codes;
  Record(*channel, codes);
  ASSERT_TRUE(RunUntil([&] { return !codes.empty(); }));
  EXPECT_EQ(codes, std::vector<int32_t>{10061});
  const auto errors = log.Texts(LogSeverity::Error);
  EXPECT_NE(std::find(errors.begin(), errors.end(), "connect error: ConnectionRefused"), errors.end());
}

TEST_F(TcpTransportTest, SendAndRecvOnADisposedChannelFail) {
  Ref<TService> client = Connecting();
  Ref<AChannel> channel(client->ConnectChannel(IPEndPoint(Loopback, 9)));
  channel->Dispose();
  const uint8_t byte = 1;
  const std::span<const uint8_t> parts[] = {std::span<const uint8_t>(&byte, 1)};
  auto message = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const Exception& e) {
      return e.Message();
    }
    return std::string("no failure");
  };
  EXPECT_EQ(message([&] { channel->Send(&byte, 0, 1); }), "TChannel已经被Dispose, 不能发送消息");
  EXPECT_EQ(message([&] { channel->Send(parts); }), "TChannel已经被Dispose, 不能发送消息");
  EXPECT_EQ(message([&] { (void)channel->Recv(); }), "TChannel已经被Dispose, 不能接收消息");
  EXPECT_EQ(client->ChannelCount(), 0u);
}

TEST_F(TcpTransportTest, APacketLongerThanSixtyThousandBytesIsRefusedAndNothingQueued) {
  Ref<TService> client = Connecting();
  auto& channel = static_cast<TChannel&>(*client->ConnectChannel(IPEndPoint(Loopback, 9)));
  const Bytes big = Body(60001, 1);
  EXPECT_THROW(channel.Send(big.data(), 0, 60001), ArgumentException);
  const Bytes head = Body(3, 1);
  const Bytes rest = Body(59998, 2);
  const std::span<const uint8_t> parts[] = {head, rest};
  EXPECT_THROW(channel.Send(parts), ArgumentException);
  EXPECT_EQ(channel.SendBuffer().Length(), 0);
  // 70000 bytes would have been framed as 4464 with 16 bits: also refused, not cut.
  const Bytes wraps = Body(70000, 1);
  EXPECT_THROW(channel.Send(wraps.data(), 0, 70000), ArgumentException);
  channel.Send(big.data(), 0, 60000);
  EXPECT_EQ(channel.SendBuffer().Length(), 60002);
}

TEST_F(TcpTransportTest, ListeningOnAPortInUseFailsWithItsSocketError) {
  Ref<TService> first = Listening();
  try {
    TService second(first->LocalEndPoint());
    FAIL() << "expected a failure";
  } catch (const SocketException& e) {
    EXPECT_EQ(e.ErrorCode(), 10048);
    EXPECT_EQ(e.SocketErrorCode(), "AddressAlreadyInUse");
  }
}

TEST_F(TcpTransportTest, AcceptOnAConnectingServiceFails) {
  Ref<TService> client = Connecting();
  std::string message;
  [](TService& s, std::string& out) -> Task<> {
    try {
      co_await s.AcceptChannel();
    } catch (const Exception& e) {
      out = e.Message();
    }
  }(*client, message).Detach();
  EXPECT_EQ(message, "service construct must use host and port param");
}

TEST_F(TcpTransportTest, DisposingAConnectingServiceDoesNothing) {
  RawListener listener;
  Ref<TService> client = Connecting();
  Ref<AChannel> channel(client->ConnectChannel(listener.EndPoint()));
  tcp::socket peer = listener.Accept();
  client->Dispose();
  EXPECT_FALSE(channel->IsDisposed());
  EXPECT_EQ(client->GetChannel(channel->Id), channel.get());
  const Bytes packet = Body(40, 4);
  channel->Send(packet.data(), 0, static_cast<int>(packet.size()));
  EXPECT_EQ(ReadExactly(peer, 42), Frame(packet)) << "the channel still works";
}

TEST_F(TcpTransportTest, DisposingAListeningServiceDisposesItsChannelsAndStopsListening) {
  Ref<TService> server = Listening();
  const IPEndPoint endpoint = server->LocalEndPoint();
  RawPeer first;
  RawPeer second;
  Ref<AChannel> a = AcceptFrom(*server, first);
  Ref<AChannel> b = AcceptFrom(*server, second);
  std::vector<int32_t> codes;
  Record(*a, codes);
  std::string acceptFailure;
  [](TService& s, std::string& out) -> Task<> {
    try {
      co_await s.AcceptChannel();
    } catch (const SocketException& e) {
      out = std::string(e.SocketErrorCode());
    }
  }(*server, acceptFailure).Detach();

  server->Dispose();
  EXPECT_TRUE(a->IsDisposed());
  EXPECT_TRUE(b->IsDisposed());
  EXPECT_EQ(server->ChannelCount(), 0u);
  EXPECT_TRUE(server->IsDisposed());
  ASSERT_TRUE(RunUntil([&] { return !acceptFailure.empty(); }));
  EXPECT_EQ(acceptFailure, "OperationAborted");
  // The peers see their connections closed; a new connection is refused.
  Bytes probe(1);
  boost::system::error_code error;
  asio::read(first.Socket(), asio::buffer(probe), error);
  EXPECT_TRUE(error == asio::error::eof || error == asio::error::connection_reset) << error.message();
  RawPeer late;
  EXPECT_THROW(late.Connect(endpoint), boost::system::system_error);
  RunFor(20ms);
  EXPECT_TRUE(codes.empty()) << "disposed channels report nothing";
}

TEST_F(TcpTransportTest, AReceivePendingAtDisposalNeverCompletesAndItsAwaiterIsDestroyed) {
  Ref<TService> server = Listening();
  RawPeer peer;
  Ref<AChannel> channel = AcceptFrom(*server, peer);
  bool resumed = false;
  [](Ref<AChannel> c, bool& out) -> Task<> {
    OrvTest::Counted local;
    co_await c->Recv();
    out = true;
  }(channel, resumed).Detach();
  EXPECT_EQ(OrvTest::Counted::alive, 1);
  channel->Dispose();
  Drain();
  EXPECT_EQ(OrvTest::Counted::alive, 0) << "the waiting coroutine was destroyed, not leaked";
  EXPECT_FALSE(resumed);
}

// Writes the peer does not read and a read in flight, then disposal: the loops end on the closed
// socket at the next drains and free their frames (the sanitizer builds check for leaks).
TEST_F(TcpTransportTest, DisposingWithWritesAndAReadInFlightReportsNothingAndEndsTheLoops) {
  RawListener listener;
  Ref<TService> client = Connecting();
  Ref<AChannel> channel(client->ConnectChannel(listener.EndPoint()));
  tcp::socket peer = listener.Accept();
  ASSERT_TRUE(RunUntil([&] { return static_cast<TChannel&>(*channel).IsConnected(); }));
  std::vector<int32_t> codes;
  Record(*channel, codes);
  const Bytes big = Body(60000, 1);
  for (int i = 0; i < 100; ++i) channel->Send(big.data(), 0, 60000);
  ASSERT_TRUE(RunUntil([&] { return static_cast<TChannel&>(*channel).SendBuffer().Length() < 100 * 60002; }));
  channel->Dispose();
  EXPECT_FALSE(static_cast<TChannel&>(*channel).IsReceivePaused());
  RunFor(50ms);
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(client->ChannelCount(), 0u);
}

TEST_F(TcpTransportTest, StoppingTheNetworkThreadWithOperationsInFlightEndsTheLoopsCleanly) {
  Ref<TService> server = Listening();
  Ref<TService> client = Connecting();
  AChannel* accepted = nullptr;
  [](TService& s, AChannel*& out) -> Task<> { out = co_await s.AcceptChannel(); }(*server, accepted).Detach();
  Ref<AChannel> channel(client->ConnectChannel(server->LocalEndPoint()));
  ASSERT_TRUE(RunUntil([&] { return accepted != nullptr; }));
  std::vector<int32_t> codes;
  Record(*channel, codes);
  const Bytes big = Body(60000, 1);
  for (int i = 0; i < 20; ++i) channel->Send(big.data(), 0, 60000);  // writes still in flight
  Received pending;
  Collect(channel->Recv(), pending).Detach();  // a read in flight

  NetworkThread::Stop();
  EXPECT_FALSE(NetworkThread::IsRunning());
  NetworkThread::Stop();  // stopping a stopped thread does nothing
  ASSERT_TRUE(RunUntil([&] { return !codes.empty(); }));
  EXPECT_EQ(codes.front(), -1) << "the closed socket fails the loops";
  channel->Dispose();
  Game::Close();
  Drain();

  // The next operation starts the thread again, and the transport works as before.
  Ref<TService> again = Listening();
  EXPECT_TRUE(NetworkThread::IsRunning());
  RawPeer peer;
  Ref<AChannel> fresh = AcceptFrom(*again, peer);
  Received packet;
  Collect(fresh->Recv(), packet).Detach();
  peer.Write(Frame(Body(5, 5)));
  ASSERT_TRUE(RunUntil([&] { return packet.done; }));
  EXPECT_EQ(packet.bytes, Body(5, 5));
}

// A peer that floods the channel with packets while nobody takes them: the receive loop stops
// reading once a packet waits, so the buffer stays at a few chunks and the rest waits in the
// kernel. Every packet arrives, in order, once the consumer starts taking them.
TEST_F(TcpTransportTest, AFloodOfPacketsNobodyTakesLeavesTheReceiveBufferBounded) {
  Ref<TService> server = Listening();
  RawPeer peer;
  auto channel = Ref<TChannel>(static_cast<TChannel*>(AcceptFrom(*server, peer).get()));
  constexpr std::size_t PacketSize = 200;
  constexpr std::size_t Count = 20 * 1024 * 1024 / (PacketSize + 2);
  Bytes stream;
  stream.reserve(Count * (PacketSize + 2));
  for (std::size_t i = 0; i < Count; ++i) {
    Bytes packet(PacketSize, static_cast<uint8_t>(i));
    packet[0] = static_cast<uint8_t>(i >> 8);
    const Bytes framed = Frame(packet);
    stream.insert(stream.end(), framed.begin(), framed.end());
  }
  std::atomic<bool> written{false};
  std::thread writer([&] {
    boost::system::error_code error;
    asio::write(peer.Socket(), asio::buffer(stream), error);
    written = true;
  });

  RunFor(300ms);
  EXPECT_TRUE(channel->IsReceivePaused());
  EXPECT_LE(channel->RecvBuffer().ChunkCount(), 2u) << "one read's worth, not the flood";
  EXPECT_FALSE(written.load()) << "the rest waits in the kernel's buffers";

  std::vector<Bytes> received;
  received.reserve(Count);
  Consume(Ref<AChannel>(channel.get()), received, Count).Detach();
  const bool all = RunUntil([&] { return received.size() == Count; }, 60s);
  if (!all) channel->Dispose();  // unblocks the writer
  writer.join();
  ASSERT_TRUE(all) << received.size() << " of " << Count;
  for (std::size_t i = 0; i < Count; ++i) {
    ASSERT_EQ(received[i].size(), PacketSize);
    ASSERT_EQ(received[i][1], static_cast<uint8_t>(i)) << i;
    ASSERT_EQ(received[i][0], static_cast<uint8_t>(i >> 8)) << i;
  }
  EXPECT_LE(channel->RecvBuffer().ChunkCount() + channel->RecvBuffer().CacheCount(), 3u);
}

// After warm-up, a request/reply exchange costs the main thread no heap allocation: bytes go
// into recycled chunks, the parser reuses its array, completion states and coroutine frames
// come from the frame pool.
TEST_F(TcpTransportTest, AnExchangeAllocatesNothingOnTheMainThreadOnceWarm) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "under the sanitizers the frame pool hands every block to the heap";
#endif
  Ref<TService> server = Listening();
  RawPeer peer;
  Ref<AChannel> channel = AcceptFrom(*server, peer);
  int count = 0;
  // Echoes every packet back, as a session replying would (three parts, copied by Send).
  [](Ref<AChannel> c, int& n) -> Task<> {
    for (;;) {
      const Packet packet = co_await c->Recv();
      const std::span<const uint8_t> whole(packet.Data(), packet.Length);
      const std::span<const uint8_t> parts[] = {whole.first(1), whole.subspan(1, 2), whole.subspan(3)};
      c->Send(parts);
      ++n;
    }
  }(channel, count).Detach();
  const Bytes frame = Frame(Body(50, 1));
  Bytes reply(frame.size());
  peer.Socket().non_blocking(true);
  struct Exchange {
    tcp::socket& socket;
    Bytes& reply;
    int& count;
    int expected = 0;
    std::size_t got = 0;
    bool Done() {
      boost::system::error_code error;
      got += socket.read_some(asio::buffer(reply.data() + got, reply.size() - got), error);
      return count == expected && got == reply.size();
    }
  } state{peer.Socket(), reply, count};
  auto exchange = [&](int i) {
    peer.Write(frame);
    state.expected = i + 1;
    state.got = 0;
    return RunUntil([s = &state] { return s->Done(); });  // one capture: no allocation of its own
  };
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(exchange(i));
  OrvTest::AllocationCounter counter;
  for (int i = 500; i < 1500; ++i) ASSERT_TRUE(exchange(i));
  EXPECT_EQ(counter.Count(), 0);
  EXPECT_EQ(reply, frame);
}

// One awaited socket operation, collected: its byte count (reads) and whether it failed.
struct Outcome {
  bool done = false;
  std::size_t bytes = 0;
  bool failed = false;
};

Task<> Await(Task<std::size_t> task, Outcome& out) {
  try {
    out.bytes = co_await task;
  } catch (const SocketException&) {
    out.failed = true;
  }
  out.done = true;
}

Task<> Await(Task<> task, Outcome& out) {
  try {
    co_await task;
  } catch (const SocketException&) {
    out.failed = true;
  }
  out.done = true;
}

// The I/O thread reads on into the rest of the region: bytes that arrive while nobody asks are
// already there when the next read of the rest is made, which then completes at once. A read of
// another region while the current one is open is refused.
TEST_F(TcpTransportTest, ReadsContinueIntoTheRestOfTheRegionAndTheNextReadTakesThemAtOnce) {
  RawListener listener;
  auto socket = std::make_shared<TChannel::Socket>();
  Outcome connected;
  Await(socket->ConnectAsync(listener.EndPoint()), connected).Detach();
  tcp::socket peer = listener.Accept();
  ASSERT_TRUE(RunUntil([&] { return connected.done; }));
  ASSERT_FALSE(connected.failed);

  auto region = std::make_shared<Bytes>(64, 0);
  socket->SetReadOwner(region);
  uint8_t* data = region->data();
  Outcome first;
  Await(socket->ReadSomeAsync(data, 64), first).Detach();
  asio::write(peer, asio::buffer(std::string_view("abc")));
  ASSERT_TRUE(RunUntil([&] { return first.done; }));
  ASSERT_FALSE(first.failed);
  ASSERT_EQ(first.bytes, 3u);

  // Nobody reads now; the bytes still come in.
  asio::write(peer, asio::buffer(std::string_view("defgh")));
  RunFor(50ms);
  EXPECT_THROW((void)socket->ReadSomeAsync(data + 32, 32), InvalidOperationException)
      << "the region [data, data + 64) is still being read";
  std::size_t got = 3;
  while (got < 8) {
    Task<std::size_t> next = socket->ReadSomeAsync(data + got, 64 - got);
    ASSERT_TRUE(next.IsCompleted()) << "read ahead before it was asked for, at " << got;
    Outcome taken;
    Await(std::move(next), taken).Detach();
    ASSERT_FALSE(taken.failed);
    ASSERT_GT(taken.bytes, 0u);
    got += taken.bytes;
  }
  EXPECT_EQ(got, 8u);
  EXPECT_EQ(std::string(region->begin(), region->begin() + 8), "abcdefgh");

  // Closing ends the read armed for the rest of the region.
  Outcome last;
  Await(socket->ReadSomeAsync(data + 8, 56), last).Detach();
  socket->Close();
  ASSERT_TRUE(RunUntil([&] { return last.done; }));
  EXPECT_TRUE(last.failed);
}

// Bytes made ready while a write is in flight follow it without another request; the next
// write of exactly those bytes then completes as soon as they are out.
TEST_F(TcpTransportTest, BytesPublishedDuringAWriteFollowItAndTheNextWriteFindsThemSent) {
  RawListener listener;
  auto socket = std::make_shared<TChannel::Socket>();
  Outcome connected;
  Await(socket->ConnectAsync(listener.EndPoint()), connected).Detach();
  tcp::socket peer = listener.Accept();
  ASSERT_TRUE(RunUntil([&] { return connected.done; }));

  auto region = std::make_shared<Bytes>(Body(100, 7));
  socket->SetWriteOwner(region);
  const uint8_t* data = region->data();
  Outcome first;
  Await(socket->WriteAsync(data, 40), first).Detach();
  socket->PublishWrite(data + 100);
  // The peer sees all 100 bytes although only 40 were asked for.
  EXPECT_EQ(ReadExactly(peer, 100), *region);
  ASSERT_TRUE(RunUntil([&] { return first.done; }));
  EXPECT_FALSE(first.failed);
  RunFor(20ms);  // the I/O thread's report of the last bytes
  Task<> next = socket->WriteAsync(data + 40, 60);
  EXPECT_TRUE(next.IsCompleted()) << "those bytes are out already";
  Outcome rest;
  Await(std::move(next), rest).Detach();
  EXPECT_FALSE(rest.failed);
  socket->Close();
  Drain();
}

// Bursts of packets of many sizes, framed while earlier writes are still going out: the peer
// reads exactly the framed stream, in order, across chunk boundaries.
TEST_F(TcpTransportTest, PacketsFramedWhileWritesAreInFlightArriveWholeAndInOrder) {
  Ref<TService> server = Listening();
  RawPeer peer;
  Ref<AChannel> channel = AcceptFrom(*server, peer);
  Bytes expected;
  std::vector<Bytes> packets;
  for (int i = 0; i < 3000; ++i) packets.push_back(Body(1 + (i * 37) % 700, static_cast<uint8_t>(i)));
  for (const Bytes& packet : packets) {
    const Bytes framed = Frame(packet);
    expected.insert(expected.end(), framed.begin(), framed.end());
  }
  Bytes received(expected.size());
  std::thread reader([&] {
    boost::system::error_code error;
    asio::read(peer.Socket(), asio::buffer(received), error);
  });
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const Bytes& packet = packets[i];
    const std::span<const uint8_t> whole(packet);
    const std::span<const uint8_t> parts[] = {whole.first(1), whole.subspan(1)};
    channel->Send(parts);
    if (i % 50 == 49) Drain();  // a frame: earlier writes complete, later ones queue behind
  }
  const bool all = RunUntil([&] { return static_cast<TChannel&>(*channel).SendBuffer().Length() == 0 &&
                                         !static_cast<TChannel&>(*channel).IsSending(); });
  if (!all) channel->Dispose();
  reader.join();
  ASSERT_TRUE(all);
  EXPECT_EQ(received, expected);
}

// A channel let go while the I/O thread is still reading ahead into its buffer and writing from
// it: the buffers live until those operations end (the sanitizer builds check the memory).
TEST_F(TcpTransportTest, AChannelReleasedWithReadsAheadAndWritesInFlightLeavesNoDanglingBuffer) {
  Ref<TService> server = Listening();
  RawPeer peer;
  Ref<AChannel> channel = AcceptFrom(*server, peer);
  Received one;
  Collect(channel->Recv(), one).Detach();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    const Bytes framed = Frame(Body(30, 3));
    boost::system::error_code error;
    while (!stop && !error) asio::write(peer.Socket(), asio::buffer(framed), error);
  });
  ASSERT_TRUE(RunUntil([&] { return one.done; }));
  const Bytes big = Body(60000, 9);
  for (int i = 0; i < 5; ++i) channel->Send(big.data(), 0, 60000);
  channel->Dispose();
  server->Dispose();
  channel = Ref<AChannel>();
  RunFor(30ms);
  // The writer ends on its own: the channel's socket is closed, so its writes fail.
  stop = true;
  writer.join();
  RunFor(20ms);
}

// The one table from the platform's codes to the Windows Sockets numbers the session layer sees.
TEST(SocketErrorTest, MapsPlatformCodesToWindowsSocketsNumbersAndNames) {
  namespace ae = asio::error;
  struct Case {
    boost::system::error_code code;
    int32_t number;
    std::string_view name;
  };
  const Case cases[] = {
      {ae::connection_refused, 10061, "ConnectionRefused"},
      {ae::timed_out, 10060, "TimedOut"},
      {ae::connection_reset, 10054, "ConnectionReset"},
      {ae::connection_aborted, 10053, "ConnectionAborted"},
      {ae::network_unreachable, 10051, "NetworkUnreachable"},
      {ae::host_unreachable, 10065, "HostUnreachable"},
      {ae::network_reset, 10052, "NetworkReset"},
      {ae::operation_aborted, 995, "OperationAborted"},
      {ae::would_block, 10035, "WouldBlock"},
      {ae::in_progress, 10036, "InProgress"},
      {ae::address_in_use, 10048, "AddressAlreadyInUse"},
      {ae::not_connected, 10057, "NotConnected"},
      {ae::host_not_found, 11001, "HostNotFound"},
      {ae::eof, -1, "SocketError"},
      {boost::system::error_code(ENOENT, boost::system::system_category()), -1, "SocketError"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SocketError::FromErrorCode(c.code), c.number) << c.code.message();
    EXPECT_EQ(SocketError::Name(SocketError::FromErrorCode(c.code)), c.name) << c.code.message();
    const SocketException e(c.code);
    EXPECT_EQ(e.ErrorCode(), c.number);
  }
  EXPECT_EQ(SocketError::FromErrorCode({}), 0);
}

}  // namespace
