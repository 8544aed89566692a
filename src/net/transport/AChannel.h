#pragma once

#include "core/ComponentWithId.h"
#include "core/Task.h"
#include "net/transport/IPEndPoint.h"
#include "net/transport/Packet.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace OrvModel {

class AService;

// Which side opened a channel.
enum class ChannelType : int32_t {
  Connect = 0,  // this side opened it
  Accept = 1,   // a remote peer opened it and this side accepted it
};

// One bidirectional packet pipe to one remote endpoint. Every failure is reported through the
// error callbacks with a numeric code (Windows Sockets numbering, see SocketError.h). Main thread.
class AChannel : public ComponentWithId {
 public:
  using ErrorCallbackType = std::function<void(AChannel* channel, int32_t error)>;

  OrvModel::ChannelType ChannelType() const { return channelType_; }
  const IPEndPoint& RemoteAddress() const { return remoteAddress_; }
  void SetRemoteAddress(IPEndPoint address) { remoteAddress_ = std::move(address); }
  AService* Service() const { return service; }

  // Subscribes to errors; returns a handle for RemoveErrorCallback.
  int AddErrorCallback(ErrorCallbackType callback);
  void RemoveErrorCallback(int handle);

  // Queues one packet: `length` bytes of `bytes` from `index`.
  virtual void Send(const uint8_t* bytes, int index, int length) = 0;
  // Queues one packet made of the buffers concatenated in order (flag, opcode, body).
  virtual void Send(std::span<const std::span<const uint8_t>> buffers) = 0;
  // Completes with the next received packet; its bytes stay valid until the next Recv.
  virtual Task<Packet> Recv() = 0;

  // Marks the channel disposed, then removes it from its service.
  void Dispose() override;

 protected:
  AChannel(AService* owner, OrvModel::ChannelType type) : service(owner), channelType_(type) {}

  // Calls every subscriber with (this, code), unless the channel is disposed.
  void OnError(int32_t error);

  AService* service;  // owning service, not owned

 private:
  OrvModel::ChannelType channelType_;
  IPEndPoint remoteAddress_;
  std::vector<std::pair<int, ErrorCallbackType>> errorCallback;
  int nextHandle_ = 0;
};

}  // namespace OrvModel
