// Session.Call round trips over 127.0.0.1 against a raw Boost.Asio exchange of the same framed
// bytes with the same thread model: socket work on one I/O thread, every packet handled on the
// main thread after a hand-off through the main-thread context, frames driven unthrottled, writes
// queued while one is in flight coalesced into the next, and the I/O thread polling briefly after
// work before it blocks. The throughput runs take 1, 16 and 128 concurrent sessions.

#include "BaselineReporter.h"
#include "IoThreadPolicy.h"
#include "DemoServer.h"

#include "core/ComponentFactory.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/OneThreadSynchronizationContext.h"
#include "core/Scene.h"
#include "net/client/NetOuterComponent.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/OuterOpcode.h"
#include "net/message/ProtobufHelper.h"
#include "net/session/Session.h"
#include "net/transport/TService.h"

#include <boost/asio.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace OrvModel;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

IPEndPoint Loopback(uint16_t port) { return IPEndPoint(asio::ip::make_address("127.0.0.1"), port); }

void ReportLatencies(benchmark::State& state, std::vector<double>& microseconds) {
  if (microseconds.empty()) return;
  std::sort(microseconds.begin(), microseconds.end());
  state.counters["median_us"] = microseconds[microseconds.size() / 2];
  state.counters["p99_us"] = microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
}

// ---- Orv: the demo server's listening component and a client NetOuterComponent in one process.

class OrvRig {
 public:
  explicit OrvRig(int sessionCount = 1) {
    Game::Close();
    context.Install();
    auto* server = OrvDemo::StartDemoServer(Loopback(0), {});
    uint16_t port = static_cast<TService*>(server->Service())->LocalEndPoint().Port;
    auto* client = Game::Scene()->AddComponent<NetOuterComponent>();
    for (int i = 0; i < sessionCount; ++i) sessions.push_back(client->Create(Loopback(port)));
    session = sessions.front();
  }
  ~OrvRig() {
    Game::Close();
    for (int i = 0; i < 100; ++i) Frame();
  }
  void Frame() {
    context.Update();
    Game::EventSystem()->Update();
  }

  OneThreadSynchronizationContext context;
  std::vector<Session*> sessions;
  Session* session = nullptr;
};

// 64 calls outstanding in all, spread over the sessions (at least one each); every completion
// starts the next call on its session. 20,480 calls per iteration, split evenly.
constexpr int kOutstanding = 64;
constexpr int64_t kCalls = 20480;
int OutstandingPerSession(int sessions) { return std::max(1, kOutstanding / sessions); }

Task<> CallOnce(Session* session, C2R_Ping& ping, bool& done) {
  co_await session->Call(ping);
  done = true;
}

void OrvCallLatency(benchmark::State& state) {
  OrvRig rig;
  C2R_Ping ping;
  std::vector<double> latencies;
  for (int warm = 0; warm < 100; ++warm) {
    bool done = false;
    CallOnce(rig.session, ping, done).Detach();
    while (!done) rig.Frame();
  }
  int64_t frames = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    bool done = false;
    CallOnce(rig.session, ping, done).Detach();
    while (!done) {
      rig.Frame();
      ++frames;
    }
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  ReportLatencies(state, latencies);
  // How finely the frame loop samples the main-thread context while a call is out.
  state.counters["frames_per_call"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(OrvCallLatency)->Name("OrvCallLatency")->UseRealTime()->Iterations(20000);

Task<> CallLoop(Session* session, int64_t& remaining, int64_t& completed) {
  C2R_Ping ping;
  while (remaining > 0) {
    --remaining;
    co_await session->Call(ping);
    ++completed;
  }
}

void OrvCallThroughput(benchmark::State& state) {
  const int sessions = static_cast<int>(state.range(0));
  OrvRig rig(sessions);
  for (auto _ : state) {
    std::vector<int64_t> remaining(static_cast<std::size_t>(sessions), kCalls / sessions);
    int64_t completed = 0;
    for (int s = 0; s < sessions; ++s) {
      for (int i = 0; i < OutstandingPerSession(sessions); ++i) {
        CallLoop(rig.sessions[static_cast<std::size_t>(s)], remaining[static_cast<std::size_t>(s)], completed).Detach();
      }
    }
    while (completed < kCalls) rig.Frame();
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
  state.counters["items"] = static_cast<double>(kCalls);
}
BENCHMARK(OrvCallThroughput)->Name("OrvCallThroughput")->Arg(1)->Arg(16)->Arg(128)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- Baseline: the same framed bytes over raw Asio sockets, same hand-offs.

std::vector<uint8_t> Framed(uint8_t flag, uint16_t opcode, IMessage& message) {
  std::vector<uint8_t> body = ProtobufHelper::ToBytes(message);
  auto length = static_cast<uint16_t>(3 + body.size());
  std::vector<uint8_t> bytes(5 + body.size());
  bytes[0] = static_cast<uint8_t>(length & 0xFF);
  bytes[1] = static_cast<uint8_t>(length >> 8);
  bytes[2] = flag;
  bytes[3] = static_cast<uint8_t>(opcode & 0xFF);
  bytes[4] = static_cast<uint8_t>(opcode >> 8);
  std::copy(body.begin(), body.end(), bytes.begin() + 5);
  return bytes;
}

// One framed connection end, written the efficient plain way: each read takes what the socket
// has (up to 64 KiB) and hands every complete packet to the main thread in one post; the main
// thread appends what it sends to a pending buffer and posts a write to the I/O thread only when
// none is scheduled, and the I/O thread takes everything pending into each write (the same
// coalescing the runtime's channel does).
class RawEnd : public std::enable_shared_from_this<RawEnd> {
 public:
  RawEnd(asio::ip::tcp::socket socket, OneThreadSynchronizationContext& main, std::function<void(int)> onPackets)
      : socket_(std::move(socket)), main_(main), onPackets_(std::move(onPackets)) {}

  void SetOnPackets(std::function<void(int)> onPackets) { onPackets_ = std::move(onPackets); }

  void StartRead() {
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(chunk_), [self](boost::system::error_code error, std::size_t n) {
      if (error) return;
      auto& in = self->incoming_;
      in.insert(in.end(), self->chunk_.begin(), self->chunk_.begin() + static_cast<std::ptrdiff_t>(n));
      std::size_t at = 0;
      int packets = 0;
      while (in.size() - at >= 2) {
        std::size_t length = in[at] | (in[at + 1] << 8);
        if (in.size() - at - 2 < length) break;
        at += 2 + length;
        ++packets;
      }
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
      if (packets > 0) self->main_.Add([self, packets] { self->onPackets_(packets); });
      self->StartRead();
    });
  }
  // Main thread: queue `count` copies of the framed bytes for writing on the I/O thread.
  void Send(const std::vector<uint8_t>* bytes, int count = 1) {
    {
      std::lock_guard lock(mutex_);
      for (int i = 0; i < count; ++i) outgoing_.insert(outgoing_.end(), bytes->begin(), bytes->end());
      if (writing_) return;  // the I/O thread takes these bytes when its write completes
      writing_ = true;
    }
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->WriteNext(); });
  }
  void Close() {
    auto self = shared_from_this();
    asio::post(socket_.get_executor(), [self] {
      boost::system::error_code ignored;
      self->socket_.close(ignored);
    });
  }

 private:
  // I/O thread: writes everything pending, then looks again; stops once nothing is pending.
  void WriteNext() {
    {
      std::lock_guard lock(mutex_);
      inFlight_.clear();
      std::swap(inFlight_, outgoing_);
      if (inFlight_.empty()) {
        writing_ = false;
        return;
      }
    }
    auto self = shared_from_this();
    asio::async_write(socket_, asio::buffer(inFlight_), [self](boost::system::error_code error, std::size_t) {
      if (error) return;
      self->WriteNext();
    });
  }

  asio::ip::tcp::socket socket_;
  OneThreadSynchronizationContext& main_;
  std::function<void(int)> onPackets_;
  std::array<uint8_t, 65536> chunk_{};
  std::vector<uint8_t> incoming_;
  std::mutex mutex_;
  std::vector<uint8_t> outgoing_;  // guarded by mutex_
  bool writing_ = false;           // guarded by mutex_: a write is scheduled or in flight
  std::vector<uint8_t> inFlight_;  // I/O thread only
};

// `sessionCount` connection pairs on one I/O thread; onResponse gets the client's index.
class RawRig {
 public:
  explicit RawRig(std::function<void(int)> onResponse, int sessionCount = 1) : onResponse_(std::move(onResponse)) {
    context.Install();
    C2R_Ping ping;
    ping.set_rpcid(1);
    request = Framed(0, OuterOpcode::C2R_Ping, ping);
    R2C_Ping pong;
    pong.set_rpcid(1);
    pong.set_error(0);
    pong.set_message("");
    response = Framed(1, OuterOpcode::R2C_Ping, pong);

    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    acceptor.set_option(asio::ip::tcp::no_delay(true));
    for (int i = 0; i < sessionCount; ++i) {
      asio::ip::tcp::socket client(io);
      client.connect(acceptor.local_endpoint());
      client.set_option(asio::ip::tcp::no_delay(true));
      asio::ip::tcp::socket accepted = acceptor.accept();
      accepted.set_option(asio::ip::tcp::no_delay(true));
      auto server = std::make_shared<RawEnd>(std::move(accepted), context, nullptr);
      RawEnd* serverEnd = server.get();
      server->SetOnPackets([this, serverEnd](int packets) { serverEnd->Send(&response, packets); });
      auto clientEnd = std::make_shared<RawEnd>(std::move(client), context, [this, i](int packets) {
        for (int k = 0; k < packets; ++k) onResponse_(i);
      });
      server->StartRead();
      clientEnd->StartRead();
      servers_.push_back(std::move(server));
      clients_.push_back(std::move(clientEnd));
    }
    // The same I/O thread policy as the runtime's, so the comparison measures the layers, not the wait.
    thread_ = std::thread([this] { OrvBench::RunPolling(io); });
  }
  ~RawRig() {
    for (auto& end : servers_) end->Close();
    for (auto& end : clients_) end->Close();
    guard_.reset();
    io.stop();
    thread_.join();
  }
  void SendRequest(int session = 0) { clients_[static_cast<std::size_t>(session)]->Send(&request); }

  asio::io_context io;
  OneThreadSynchronizationContext context;
  std::vector<uint8_t> request;
  std::vector<uint8_t> response;

 private:
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_{std::in_place, io.get_executor()};
  std::function<void(int)> onResponse_;
  std::vector<std::shared_ptr<RawEnd>> servers_;
  std::vector<std::shared_ptr<RawEnd>> clients_;
  std::thread thread_;
};

void BaselineCallLatency(benchmark::State& state) {
  Game::Close();
  bool done = false;
  RawRig rig([&done](int) { done = true; });
  std::vector<double> latencies;
  for (int warm = 0; warm < 100; ++warm) {
    done = false;
    rig.SendRequest();
    while (!done) rig.context.Update();
  }
  for (auto _ : state) {
    auto start = Clock::now();
    done = false;
    rig.SendRequest();
    while (!done) rig.context.Update();
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  ReportLatencies(state, latencies);
}
BENCHMARK(BaselineCallLatency)->Name("BaselineCallLatency")->UseRealTime()->Iterations(20000);

void BaselineCallThroughput(benchmark::State& state) {
  Game::Close();
  const int sessions = static_cast<int>(state.range(0));
  std::vector<int64_t> remaining(static_cast<std::size_t>(sessions));
  int64_t completed = 0;
  RawRig* rigPointer = nullptr;
  RawRig rig(
      [&](int session) {
        ++completed;
        auto& left = remaining[static_cast<std::size_t>(session)];
        if (left > 0) {
          --left;
          rigPointer->SendRequest(session);
        }
      },
      sessions);
  rigPointer = &rig;
  for (auto _ : state) {
    completed = 0;
    for (int s = 0; s < sessions; ++s) {
      remaining[static_cast<std::size_t>(s)] = kCalls / sessions - OutstandingPerSession(sessions);
      for (int i = 0; i < OutstandingPerSession(sessions); ++i) rig.SendRequest(s);
    }
    while (completed < kCalls) rig.context.Update();
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
  state.counters["items"] = static_cast<double>(kCalls);
}
BENCHMARK(BaselineCallThroughput)->Name("BaselineCallThroughput")->Arg(1)->Arg(16)->Arg(128)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
