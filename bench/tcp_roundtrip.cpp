// One request/response round trip over loopback TCP through a TChannel (send loop, receive loop,
// parser, main-thread drain), against raw Asio doing the same with the same thread model: socket
// operations on an I/O thread, completions handed to the main thread through the main-thread
// context, the main thread spinning on its drain, the I/O thread polling briefly after work before
// it blocks. Both talk to the same raw Asio echo server.
#include "BaselineReporter.h"
#include "IoThreadPolicy.h"

#include "core/OneThreadSynchronizationContext.h"
#include "core/Task.h"
#include "net/transport/NetworkThread.h"
#include "net/transport/TService.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <thread>
#include <vector>

using namespace OrvModel;
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr std::size_t Body = 100;

// Echoes every byte back, on its own thread.
class EchoServer {
 public:
  EchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~EchoServer() {
    io_.stop();
    thread_.join();
  }
  IPEndPoint EndPoint() const { return IPEndPoint(acceptor_.local_endpoint().address(), acceptor_.local_endpoint().port()); }

 private:
  struct Connection : std::enable_shared_from_this<Connection> {
    explicit Connection(tcp::socket s) : socket(std::move(s)) {}
    void Read() {
      socket.async_read_some(asio::buffer(data), [self = shared_from_this()](auto error, std::size_t n) {
        if (error) return;
        asio::async_write(self->socket, asio::buffer(self->data, n), [self](auto e, std::size_t) {
          if (!e) self->Read();
        });
      });
    }
    tcp::socket socket;
    std::array<uint8_t, 65536> data{};
  };
  void Accept() {
    acceptor_.async_accept([this](auto error, tcp::socket socket) {
      if (error) return;
      socket.set_option(tcp::no_delay(true));
      std::make_shared<Connection>(std::move(socket))->Read();
      Accept();
    });
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

void OrvTcpRoundTrip(benchmark::State& state) {
  OneThreadSynchronizationContext context;
  context.Install();
  EchoServer server;
  {
    auto service = MakeRef<TService>();
    Ref<AChannel> channel(service->ConnectChannel(server.EndPoint()));
    std::vector<uint8_t> request(Body, 7);
    int received = 0;
    auto receive = [](Ref<AChannel> c, int& count) -> Task<> {
      for (;;) {
        const Packet packet = co_await c->Recv();
        if (packet.Length == Body) ++count;
      }
    };
    receive(channel, received).Detach();
    for (auto _ : state) {
      const int before = received;
      channel->Send(request.data(), 0, static_cast<int>(Body));
      while (received == before) context.Update();
    }
    channel->Dispose();
    service->Dispose();
  }
  NetworkThread::Stop();
  context.Update();
  state.counters["items"] = 1;
}

void BaselineTcpRoundTrip(benchmark::State& state) {
  OneThreadSynchronizationContext context;
  context.Install();
  EchoServer server;
  asio::io_context io;
  auto guard = asio::make_work_guard(io);
  std::thread ioThread([&] { OrvBench::RunPolling(io); });  // the runtime I/O thread's policy
  tcp::socket socket(io);
  const IPEndPoint to = server.EndPoint();
  std::atomic<bool> connected{false};
  asio::post(io, [&] {
    socket.connect(tcp::endpoint(to.Address, to.Port));
    socket.set_option(tcp::no_delay(true));
    connected = true;
  });
  while (!connected) std::this_thread::yield();

  std::array<uint8_t, 8192> in{};
  std::vector<uint8_t> request(Body + 2, 7);
  request[0] = Body;
  request[1] = 0;
  std::size_t got = 0;
  // A read always pending, its completion handed to the main thread, which starts the next.
  std::function<void()> read = [&] {
    asio::post(io, [&] {
      socket.async_read_some(asio::buffer(in), [&](auto error, std::size_t n) {
        if (error) return;
        context.Add([&, n] {
          got += n;
          read();
        });
      });
    });
  };
  read();
  for (auto _ : state) {
    const std::size_t target = got + request.size();
    asio::post(io, [&] {
      asio::async_write(socket, asio::buffer(request), [&](auto, std::size_t) { context.Add([] {}); });
    });
    while (got < target) context.Update();
  }
  asio::post(io, [&] { socket.close(); });
  guard.reset();
  ioThread.join();
  context.Update();
  state.counters["items"] = 1;
}

}  // namespace

BENCHMARK(OrvTcpRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BaselineTcpRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
