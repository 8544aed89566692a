// Session.Call round trips to the demo server's components on 127.0.0.1 over KCP, against the
// same calls over TCP, with the same client component, frame loop and I/O thread: p50 and p99.
//
// Loss: KCP's datagrams go through an in-process UDP relay that drops 10% of them each way. This
// machine has no kernel packet-loss emulation, so the TCP figure at 10% goes through a relay that
// models each lost segment as the time the kernel needs to recover it in a request/response
// exchange (one segment in flight: no duplicate acknowledgements, so the tail-loss probe with its
// 200 ms delayed-acknowledgement allowance): 10% of the relayed chunks each way are held 200 ms,
// and everything behind them waits (the stream keeps its order). It is a model of TCP's best case
// under that loss, not a measurement of a kernel.

#include "BaselineReporter.h"
#include "DemoServer.h"

#include "core/ComponentFactory.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/OneThreadSynchronizationContext.h"
#include "core/Scene.h"
#include "net/message/IMessageDispatcher.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/ProtobufPacker.h"
#include "net/session/NetworkComponent.h"
#include "net/session/Session.h"
#include "net/transport/KService.h"
#include "net/transport/TService.h"

#include <boost/asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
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
  state.counters["p50_us"] = microseconds[microseconds.size() / 2];
  state.counters["p99_us"] = microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
}

// Drops 10% of the datagrams each way between one client and the KCP server.
class UdpLossRelay {
 public:
  UdpLossRelay(uint16_t serverPort, double loss)
      : server_(asio::ip::make_address("127.0.0.1"), serverPort),
        socket_(io_, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        loss_(loss) {
    socket_.non_blocking(true);
    thread_ = std::thread([this] { Run(); });
  }
  ~UdpLossRelay() {
    stop_ = true;
    thread_.join();
  }
  uint16_t Port() const { return socket_.local_endpoint().port(); }

 private:
  void Run() {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> roll(0.0, 1.0);
    std::vector<uint8_t> buffer(65536);
    while (!stop_) {
      asio::ip::udp::endpoint from;
      boost::system::error_code error;
      const std::size_t n = socket_.receive_from(asio::buffer(buffer), from, 0, error);
      if (error) {
        std::this_thread::yield();
        continue;
      }
      if (from != server_) client_ = from;
      if (roll(random) < loss_) continue;
      socket_.send_to(asio::buffer(buffer.data(), n), from == server_ ? client_ : server_, 0, error);
    }
  }
  asio::io_context io_;
  asio::ip::udp::endpoint server_;
  asio::ip::udp::endpoint client_;
  asio::ip::udp::socket socket_;
  double loss_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One client connection to the TCP server; 10% of the chunks each way held for 200 ms.
class TcpLossModelRelay {
 public:
  TcpLossModelRelay(uint16_t serverPort, double loss)
      : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), loss_(loss) {
    thread_ = std::thread([this, serverPort] {
      asio::ip::tcp::socket client = acceptor_.accept();
      asio::ip::tcp::socket server(io_);
      server.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), serverPort));
      client.set_option(asio::ip::tcp::no_delay(true));
      server.set_option(asio::ip::tcp::no_delay(true));
      std::thread back([&] { Pump(server, client, 2); });
      Pump(client, server, 1);
      back.join();
    });
  }
  ~TcpLossModelRelay() {
    stop_ = true;
    thread_.join();
  }
  uint16_t Port() const { return acceptor_.local_endpoint().port(); }

 private:
  void Pump(asio::ip::tcp::socket& from, asio::ip::tcp::socket& to, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> roll(0.0, 1.0);
    std::vector<uint8_t> buffer(65536);
    boost::system::error_code error;
    from.non_blocking(true);
    while (!stop_) {
      const std::size_t n = from.read_some(asio::buffer(buffer), error);
      if (error == asio::error::would_block) {
        std::this_thread::yield();
        continue;
      }
      if (error) return;
      if (roll(random) < loss_) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      asio::write(to, asio::buffer(buffer.data(), n), error);
      if (error) return;
    }
  }
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  double loss_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class NoDispatcher : public IMessageDispatcher {
 public:
  void Dispatch(Session*, const Packet&) override {}
};

// The client: a plain connecting network component on the chosen transport.
class BenchClientComponent : public NetworkComponent {};

class Rig {
 public:
  Rig(NetworkProtocol protocol, double loss) {
    Game::Close();
    context.Install();
    auto* tcp = OrvDemo::StartDemoServer(Loopback(0), {});
    auto* kcp = OrvDemo::StartDemoKcpServer(Loopback(0), {});
    uint16_t port = protocol == NetworkProtocol::TCP ? static_cast<TService*>(tcp->Service())->LocalEndPoint().Port
                                                     : static_cast<KService*>(kcp->Service())->LocalEndPoint().Port;
    if (loss > 0 && protocol == NetworkProtocol::KCP) {
      udpRelay = std::make_unique<UdpLossRelay>(port, loss);
      port = udpRelay->Port();
    } else if (loss > 0) {
      tcpRelay = std::make_unique<TcpLossModelRelay>(port, loss);
      port = tcpRelay->Port();
    }
    client = Game::Scene()->AddComponent<BenchClientComponent>();
    client->Awake(protocol);
    client->MessagePacker = std::make_shared<ProtobufPacker>();
    client->MessageDispatcher = std::make_shared<NoDispatcher>();
    session = client->Create(Loopback(port));
  }
  ~Rig() {
    Game::Close();
    for (int i = 0; i < 100; ++i) Frame();
  }
  void Frame() {
    context.Update();
    Game::EventSystem()->Update();
    if (!client->IsDisposed()) client->Update();
  }

  OneThreadSynchronizationContext context;
  std::unique_ptr<UdpLossRelay> udpRelay;
  std::unique_ptr<TcpLossModelRelay> tcpRelay;
  BenchClientComponent* client = nullptr;
  Session* session = nullptr;
};

Task<> CallOnce(Session* session, C2R_Ping& ping, bool& done) {
  co_await session->Call(ping);
  done = true;
}

void CallLatency(benchmark::State& state, NetworkProtocol protocol) {
  const double loss = static_cast<double>(state.range(0)) / 100.0;
  Rig rig(protocol, loss);
  C2R_Ping ping;
  const auto limit = Clock::now() + std::chrono::seconds(60);
  for (int warm = 0; warm < 20; ++warm) {
    bool done = false;
    CallOnce(rig.session, ping, done).Detach();
    while (!done && Clock::now() < limit) rig.Frame();
  }
  std::vector<double> latencies;
  for (auto _ : state) {
    const auto start = Clock::now();
    bool done = false;
    CallOnce(rig.session, ping, done).Detach();
    while (!done) {
      if (Clock::now() > limit) {
        state.SkipWithError("a call did not complete within the time limit");
        return;
      }
      rig.Frame();
    }
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  ReportLatencies(state, latencies);
}

void OrvCall(benchmark::State& state) { CallLatency(state, NetworkProtocol::KCP); }
void BaselineCall(benchmark::State& state) { CallLatency(state, NetworkProtocol::TCP); }

// Arg: loss in percent. Orv = KCP, Baseline = the same calls over TCP.
BENCHMARK(OrvCall)->Name("OrvCall")->Arg(0)->UseRealTime()->Iterations(20000);
BENCHMARK(BaselineCall)->Name("BaselineCall")->Arg(0)->UseRealTime()->Iterations(20000);
BENCHMARK(OrvCall)->Name("OrvCall")->Arg(10)->UseRealTime()->Iterations(1000);
BENCHMARK(BaselineCall)->Name("BaselineCall")->Arg(10)->UseRealTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
