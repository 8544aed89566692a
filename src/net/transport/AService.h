#pragma once

#include "core/Component.h"
#include "core/Task.h"
#include "net/transport/AChannel.h"
#include "net/transport/IPEndPoint.h"

#include <cstdint>

namespace OrvModel {

// A transport: opens channels to remote endpoints and, when listening, accepts them. The
// service owns its channels. Main thread.
class AService : public Component {
 public:
  // Send-buffer limit given to each channel this service opens or accepts from now on (see
  // AChannel::SendBufferLimit); 16 MiB by default.
  int64_t SendBufferLimit = AChannel::DefaultSendBufferLimit;

  // The channel with that id, or null.
  virtual AChannel* GetChannel(int64_t id) = 0;
  // Completes with the next channel opened by a remote peer.
  virtual Task<AChannel*> AcceptChannel() = 0;
  // A new channel to `ipEndPoint`, returned at once; it connects in the background and holds
  // sends until connected.
  virtual AChannel* ConnectChannel(const IPEndPoint& ipEndPoint) = 0;
  // Forgets and disposes that channel, if present.
  virtual void Remove(int64_t channelId) = 0;
  // Called once per frame by the owning network component.
  virtual void Update() = 0;
};

}  // namespace OrvModel
