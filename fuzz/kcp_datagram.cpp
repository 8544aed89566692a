// Fuzzes what a KCP service does with datagrams from the network, and the KCP engine's input.
// The input is a list of datagrams, each [sender: 1 byte][length: 2 bytes LE][bytes], handed to
// a listening KService from one of two peer endpoints, with service updates (on a clock moved by
// hand) between them; every datagram is also fed to a bare engine whose messages are taken out.
// Nothing may crash, leak or hang, and the engine never hands out more than it was asked for.

#include "core/OneThreadSynchronizationContext.h"
#include "core/TimeHelper.h"
#include "net/kcp/KcpEngine.h"
#include "net/transport/AChannel.h"
#include "net/transport/KService.h"
#include "net/transport/NetworkThread.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace OrvModel;

Task<> AcceptAll(KService* service, std::vector<Ref<AChannel>>& into) {
  for (;;) {
    AChannel* channel = co_await service->AcceptChannel();
    into.emplace_back(channel);
  }
}

Task<> Drain(AChannel* channel) {
  for (;;) co_await channel->Recv();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int64_t nowMs = 1'700'000'000'000;
  TimeHelper::SetClockSource([] { return nowMs * 10'000; });
  OneThreadSynchronizationContext context;
  context.Install();
  const auto loopback = boost::asio::ip::make_address("127.0.0.1");
  // Peers nobody listens at: what the service sends them goes nowhere.
  const boost::asio::ip::udp::endpoint peers[2] = {{loopback, 1}, {loopback, 2}};
  {
    auto service = MakeRef<KService>(IPEndPoint(loopback, 0));
    std::vector<Ref<AChannel>> accepted;
    AcceptAll(service.get(), accepted).Detach();
    KcpEngine engine(1001, [](const uint8_t*, int) {});
    engine.SetMtu(512);
    std::vector<uint8_t> message(65536);
    std::size_t at = 0;
    std::size_t drained = 0;
    while (at + 3 <= size) {
      const uint8_t sender = data[at];
      const std::size_t length = data[at + 1] | (data[at + 2] << 8);
      at += 3;
      const std::size_t n = length < size - at ? length : size - at;
      const std::span<const uint8_t> datagram(data + at, n);
      at += n;
      service->HandleDatagram(datagram, peers[sender & 1]);
      for (; drained < accepted.size(); ++drained) Drain(accepted[drained].get()).Detach();
      engine.Input(datagram);
      for (int got; (got = engine.Receive(message)) >= 0;) {
        if (static_cast<std::size_t>(got) > message.size()) std::abort();
      }
      if (sender & 2) {
        nowMs += (sender >> 2) * 50;
        engine.Update(static_cast<uint32_t>(nowMs));
        service->Update();
      }
    }
    for (auto& channel : accepted) channel->Dispose();
    service->Dispose();
  }
  NetworkThread::Stop();
  context.Update();
  TimeHelper::SetClockSource(nullptr);
  return 0;
}
