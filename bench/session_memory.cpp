// Heap memory held by one idle, connected client session (session, channel, buffers, parser,
// socket state on the I/O thread), measured with counting allocation functions. The peer is a
// plain Asio acceptor on a thread of its own whose allocations are not counted.

#include "BaselineReporter.h"

#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/OneThreadSynchronizationContext.h"
#include "core/Scene.h"
#include "net/client/NetOuterComponent.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/session/Session.h"
#include "orv/Model.h"

#include <boost/asio.hpp>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace {

std::atomic<int64_t> liveBytes{0};
thread_local bool uncounted = false;

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (!uncounted) liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  if (!uncounted) liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace OrvModel;
namespace asio = boost::asio;

void OrvIdleSessionBytes(benchmark::State& state) {
  const int sessions = static_cast<int>(state.range(0));
  // The peer: accepts and holds connections on its own thread (not counted).
  asio::io_context peerIo;
  asio::ip::tcp::acceptor acceptor(peerIo, {asio::ip::make_address("127.0.0.1"), 0});
  const uint16_t port = acceptor.local_endpoint().port();
  std::vector<asio::ip::tcp::socket> held;
  std::atomic<int> accepted{0};
  std::thread peer([&] {
    uncounted = true;
    for (int i = 0; i < sessions; ++i) {
      held.push_back(acceptor.accept());
      accepted.fetch_add(1);
    }
  });

  Game::Close();
  OneThreadSynchronizationContext context;
  context.Install();
  RegisterModel();
  Game::Scene()->AddComponent<OpcodeTypeComponent>();
  auto* client = Game::Scene()->AddComponent<NetOuterComponent>();
  auto frame = [&] {
    context.Update();
    Game::EventSystem()->Update();
  };
  // One session first, so one-time state (the I/O thread, pools) is not counted.
  client->Create(IPEndPoint(asio::ip::make_address("127.0.0.1"), port));
  while (accepted.load() < 1) frame();
  for (int i = 0; i < 10; ++i) frame();

  int64_t perSession = 0;
  for (auto _ : state) {
    int64_t before = liveBytes.load();
    for (int i = 1; i < sessions; ++i) client->Create(IPEndPoint(asio::ip::make_address("127.0.0.1"), port));
    while (accepted.load() < sessions) frame();
    for (int i = 0; i < 50; ++i) {  // connect completions, start systems, first receives
      frame();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    perSession = (liveBytes.load() - before) / (sessions - 1);
  }
  state.counters["bytes_per_session"] = static_cast<double>(perSession);
  peer.join();
  Game::Close();
  for (int i = 0; i < 50; ++i) frame();
  held.clear();
}
BENCHMARK(OrvIdleSessionBytes)->Arg(101)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
