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

  // Bytes a channel may hold unsent before it counts as broken, unless its service sets another.
  static constexpr int64_t DefaultSendBufferLimit = 16 * 1024 * 1024;

  OrvModel::ChannelType ChannelType() const { return channelType_; }
  const IPEndPoint& RemoteAddress() const { return remoteAddress_; }
  void SetRemoteAddress(IPEndPoint address) { remoteAddress_ = std::move(address); }
  AService* Service() const { return service; }

  // Bytes this channel may hold unsent (taken from its service when created). A send that would
  // pass it reports SocketError::NoBufferSpace (10055) as a broken connection does, at the next
  // drain of the main-thread context; the packet and every later one are dropped.
  int64_t SendBufferLimit = DefaultSendBufferLimit;
  // The send buffer passed its limit; the channel is about to report its error.
  bool IsSendOverflowed() const { return sendOverflowed_; }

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
  AChannel(AService* owner, OrvModel::ChannelType type);

  // Calls every subscriber with (this, code), unless the channel is disposed.
  void OnError(int32_t error);
  // For a transport's Send: whether `queued` unsent bytes plus `adding` pass SendBufferLimit. The
  // first time, logs one line naming the peer and reports NoBufferSpace at the next drain (not
  // inside Send, whose caller may be in the middle of a loop over the session); the transport
  // then drops the packet.
  bool SendWouldOverflow(int64_t queued, int64_t adding);

  AService* service;  // owning service, not owned

 private:
  OrvModel::ChannelType channelType_;
  IPEndPoint remoteAddress_;
  std::vector<std::pair<int, ErrorCallbackType>> errorCallback;
  int nextHandle_ = 0;
  bool sendOverflowed_ = false;
};

}  // namespace OrvModel
