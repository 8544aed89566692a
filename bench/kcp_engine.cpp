// The KCP engine against kcp-go's (its Go benchmark program, run in the same process run) moving
// messages one way over an in-memory link with the channels' settings (MTU 512, windows 32/128,
// no-delay 1/10/2/1): the same loop, the same checks. And the per-frame cost of a KCP service
// with 5,000 idle channels.

#include "BaselineReporter.h"

#include "core/OneThreadSynchronizationContext.h"
#include "core/TimeHelper.h"
#include "net/kcp/KcpEngine.h"
#include "net/transport/KChannel.h"
#include "net/transport/KService.h"
#include "net/transport/NetworkThread.h"

#include <boost/asio/ip/address.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace OrvModel;
using Clock = std::chrono::steady_clock;

constexpr int kMtu = 512;
constexpr int kSendWindow = 32;
constexpr int kReceiveWindow = 128;

int64_t MessagesFor(int size) { return size <= 100 ? 400000 : 40000; }

uint32_t NowMs() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// Datagrams in flight one way; their buffers are reused.
struct Link {
  std::vector<std::vector<uint8_t>> datagrams;
  std::vector<std::vector<uint8_t>> spare;
  void Push(const uint8_t* data, int size) {
    std::vector<uint8_t> d;
    if (!spare.empty()) {
      d = std::move(spare.back());
      spare.pop_back();
    }
    d.assign(data, data + size);
    datagrams.push_back(std::move(d));
  }
  void Deliver(KcpEngine& to) {
    for (auto& d : datagrams) {
      to.Input(d);
      spare.push_back(std::move(d));
    }
    datagrams.clear();
  }
};

void OrvKcpEngine(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int64_t count = MessagesFor(size);
  uint64_t retransmissions = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Link ab;
    Link ba;
    KcpEngine a(7, [&](const uint8_t* d, int n) { ab.Push(d, n); });
    KcpEngine b(7, [&](const uint8_t* d, int n) { ba.Push(d, n); });
    for (KcpEngine* e : {&a, &b}) {
      e->SetMtu(kMtu);
      e->SetWindowSize(kSendWindow, kReceiveWindow);
      e->SetNoDelay(1, 10, 2, 1);
    }
    std::vector<uint8_t> message(static_cast<std::size_t>(size));
    std::vector<uint8_t> received(65536);
    int64_t sent = 0;
    int64_t got = 0;
    int64_t bad = 0;
    while (got < count) {
      while (sent < count && a.WaitSendCount() < 2 * kSendWindow) {
        const auto index = static_cast<uint32_t>(sent);
        std::memcpy(message.data(), &index, 4);
        a.Send(message);
        ++sent;
      }
      const uint32_t now = NowMs();
      if (!a.Update(now)) a.Flush();
      ab.Deliver(b);
      for (int n; (n = b.Receive(received)) >= 0; ++got) {
        uint32_t index;
        std::memcpy(&index, received.data(), 4);
        if (n != size || index != static_cast<uint32_t>(got)) ++bad;
      }
      if (!b.Update(now)) b.Flush();
      ba.Deliver(a);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (bad != 0) state.SkipWithError("messages arrived wrong");
    retransmissions = a.Stats().Retransmissions + a.Stats().FastRetransmissions;
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["items"] = static_cast<double>(count);
  state.counters["resends"] = static_cast<double>(retransmissions);
}
BENCHMARK(OrvKcpEngine)->Name("OrvKcpEngine")->Arg(100)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Runs the Go program and reads its own timing of the loop (process start-up is not counted).
double RunGo(int size, int64_t count) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = {ORV_KCP_ENGINE_GO, "-size", std::to_string(size), "-count", std::to_string(count),
                                   "-mtu", std::to_string(kMtu), "-sndwnd", std::to_string(kSendWindow),
                                   "-rcvwnd", std::to_string(kReceiveWindow)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, ORV_KCP_ENGINE_GO, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    throw std::runtime_error("cannot start " ORV_KCP_ENGINE_GO);
  }
  FILE* out = ::fdopen(fds[0], "r");
  long long elapsed = -1;
  long long messages = -1;
  const int read = std::fscanf(out, "elapsed_ns %lld messages %lld", &elapsed, &messages);
  ::fclose(out);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (read != 2 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || messages != count) {
    throw std::runtime_error("the Go engine benchmark failed");
  }
  return static_cast<double>(elapsed) / 1e9;
}

void BaselineKcpEngine(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int64_t count = MessagesFor(size);
  for (auto _ : state) {
    try {
      state.SetIterationTime(RunGo(size, count));
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["items"] = static_cast<double>(count);
}
BENCHMARK(BaselineKcpEngine)->Name("BaselineKcpEngine")->Arg(100)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- a service with 5,000 idle channels ----

constexpr int kIdleChannels = 5000;

// A listening service with kIdleChannels accepted channels (their peers on a second service),
// on a clock the benchmark moves by hand.
class IdleRig {
 public:
  IdleRig() {
    TimeHelper::SetClockSource([this] { return nowMs_ * 10'000; });
    context.Install();
    const IPEndPoint loopback(boost::asio::ip::make_address("127.0.0.1"), 0);
    KServiceSettings settings;
    settings.MaxPendingChannels = 2 * kIdleChannels;  // these peers never speak
    server = MakeRef<KService>(loopback, settings);
    client = MakeRef<KService>();
    Accept().Detach();
    for (int i = 0; i < kIdleChannels; ++i) {
      client->ConnectChannel(IPEndPoint(loopback.Address, server->LocalEndPoint().Port));
      if (i % 100 == 99) Settle(static_cast<std::size_t>(i + 1));
    }
    Settle(kIdleChannels);
  }
  ~IdleRig() {
    for (auto& channel : channels) channel->Dispose();
    client->Dispose();
    server->Dispose();
    channels.clear();
    NetworkThread::Stop();
    context.Update();
    TimeHelper::SetClockSource(nullptr);
  }
  void Advance(int64_t ms) { nowMs_ += ms; }

  OneThreadSynchronizationContext context;
  Ref<KService> server;
  Ref<KService> client;
  std::vector<Ref<AChannel>> channels;

 private:
  Task<> Accept() {
    for (;;) {
      AChannel* channel = co_await server->AcceptChannel();
      channels.emplace_back(channel);
    }
  }
  // Runs until `accepted` channels are accepted and answered, then lets the handshakes' traffic
  // end (every channel idle).
  void Settle(std::size_t accepted) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (channels.size() < accepted && Clock::now() < deadline) Pump();
    for (int i = 0; i < 200; ++i) Pump();
  }
  void Pump() {
    context.Update();
    server->Update();
    client->Update();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  int64_t nowMs_ = 1'700'000'000'000;
};

// One 60 fps frame of the listening service, per channel. Arg 0: idle channels, nothing else
// happening (3.2 s of frames). Arg 1: besides, every channel is asked for an update in every
// frame, as traffic would (the cost of looking at a channel that turns out to have no work).
void OrvKcpIdleUpdate(benchmark::State& state) {
  IdleRig rig;
  if (rig.channels.size() != kIdleChannels) {
    state.SkipWithError("the channels did not connect");
    return;
  }
  const bool poke = state.range(0) == 1;
  for (auto _ : state) {
    rig.Advance(16);
    if (poke) {
      for (auto& channel : rig.channels) rig.server->AddToUpdate(channel->Id);
    }
    rig.server->Update();
  }
  state.SetItemsProcessed(state.iterations() * kIdleChannels);
  state.counters["items"] = kIdleChannels;
}
BENCHMARK(OrvKcpIdleUpdate)->Name("OrvKcpIdleUpdate")->Arg(0)->Arg(1)->UseRealTime()->Iterations(200);

// The plain way: every channel's engine updated and checked in every frame.
void BaselineKcpIdleUpdate(benchmark::State& state) {
  std::vector<std::unique_ptr<KcpEngine>> engines;
  for (int i = 0; i < kIdleChannels; ++i) {
    engines.push_back(std::make_unique<KcpEngine>(1000 + i, [](const uint8_t*, int) {}));
    engines.back()->SetMtu(kMtu);
    engines.back()->SetNoDelay(1, 10, 2, 1);
  }
  uint32_t now = 1'000'000;
  uint64_t sum = 0;
  for (auto _ : state) {
    now += 16;
    for (auto& engine : engines) {
      engine->Update(now);
      sum += engine->Check(now);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kIdleChannels);
  state.counters["items"] = kIdleChannels;
}
BENCHMARK(BaselineKcpIdleUpdate)->Name("BaselineKcpIdleUpdate")->Arg(0)->Arg(1)->UseRealTime()->Iterations(200);

}  // namespace

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
