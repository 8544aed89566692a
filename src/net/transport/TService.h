#pragma once

#include "net/transport/AService.h"
#include "net/transport/TChannel.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace OrvModel {

// The TCP transport service. A listening service accepts connections on its endpoint; a
// connecting one (no listener) only opens channels. It owns every channel it opened or accepted.
// Main thread; the listener lives on the I/O thread.
class TService : public AService {
 public:
  // Connecting service: no listener.
  TService();
  // Listening service on `ipEndPoint` (port 0: any free port, see LocalEndPoint), with address
  // reuse and no-delay set on the listener. Fails with SocketException when it cannot listen.
  explicit TService(const IPEndPoint& ipEndPoint);
  // Disposes the channels still held (they forget this service first).
  ~TService() override;

  AChannel* GetChannel(int64_t id) override;
  // Completes with the next accepted channel. Fails with "service construct must use host and
  // port param" on a connecting service, and with SocketException when the listener fails or is
  // closed (disposal).
  Task<AChannel*> AcceptChannel() override;
  // A new connecting channel, returned at once; it connects in the background.
  AChannel* ConnectChannel(const IPEndPoint& ipEndPoint) override;
  // Forgets and disposes that channel; an unknown id does nothing.
  void Remove(int64_t channelId) override;
  // Nothing to do: the transport is driven by its socket operations.
  void Update() override {}

  // Listening service: disposes every channel and stops listening. A connecting service does
  // nothing at all (its channels belong to their sessions). Idempotent.
  void Dispose() override;

  // Whether the service has a listener.
  bool IsListening() const { return acceptor != nullptr; }
  // The endpoint the listener is bound to (the actual port when bound to 0); empty otherwise.
  IPEndPoint LocalEndPoint() const;
  // Number of channels held.
  std::size_t ChannelCount() const { return idChannels.size(); }

 private:
  class Acceptor;

  std::shared_ptr<Acceptor> acceptor;
  boost::unordered_flat_map<int64_t, Ref<TChannel>> idChannels;
};

}  // namespace OrvModel
