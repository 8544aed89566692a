#pragma once

#include "core/CancellationToken.h"
#include "core/Entity.h"
#include "core/SystemKinds.h"
#include "core/Task.h"
#include "net/transport/AChannel.h"
#include "net/message/IMessage.h"
#include "net/transport/Packet.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace OrvModel {

class NetworkComponent;

// One logical connection to a peer over one channel: frames outgoing messages, runs the receive
// loop, pairs responses with this side's calls by RPC id and hands every other packet to the
// network component's dispatcher. Created only by NetworkComponent; main thread.
class Session : public Entity {
 public:
  // The last RPC id handed out, shared by every session of the process.
  static int32_t RpcId;

  // The error code the channel reported last (0: none); given to pending calls on disposal.
  int32_t Error = 0;

  // The owning network component (the parent).
  NetworkComponent* Network() const;
  const IPEndPoint& RemoteAddress() const;
  OrvModel::ChannelType ChannelType() const;
  AChannel* Channel() const { return channel.get(); }

  // Awake system: stores the channel, clears the call table.
  void Awake(NetworkComponent* network, AChannel* channel);
  // Start system: starts the receive loop.
  void Start();

  // Sends the request with a new RPC id and completes with the response. A response with an
  // Error above 1000 fails the call ("Rpc Error: <request type>", inner RpcException).
  Task<MessagePtr> Call(IMessage& request);
  // The same; cancelling drops the call (it never completes, a late response is ignored).
  Task<MessagePtr> Call(IMessage& request, const CancellationToken& cancellationToken);
  // Typed form: the response as T, or a failure naming both types when it is another type (a
  // session disposed with pending calls answers with ResponseMessage).
  template <class T>
  Task<std::shared_ptr<T>> Call(IMessage& request);

  // Sends a message with flag 0.
  void Send(IMessage& message) { Send(0, message); }
  // Sends a message under its registered opcode (0 when unknown).
  void Send(uint8_t flag, IMessage& message);
  // Sends raw body bytes under an opcode (the gameplay module's own messages).
  void Send(uint8_t flag, uint16_t opcode, std::span<const uint8_t> bytes);
  // Sends a response (flag 1); its RpcId as the caller set it.
  void Reply(IMessage& response);

  // Handles one received packet (responses to calls; everything else to the dispatcher).
  void Run(const Packet& packet);

  // Disposes children, then completes or fails pending calls with Error, then the channel.
  void Dispose() override;

 private:
  Task<> StartRecv();
  void Respond(const MessagePtr& response);

  Ref<AChannel> channel;
  boost::unordered_flat_map<int32_t, std::function<void(const MessagePtr&)>> requestCallback;
  // Reused for every send: flag byte, opcode bytes, body bytes.
  std::array<uint8_t, 1> flagBytes_{};
  std::array<uint8_t, 2> opcodeBytes_{};
  std::vector<uint8_t> bodyBytes_;
  bool started_ = false;
};

class SessionAwakeSystem : public AwakeSystem<Session, NetworkComponent*, AChannel*> {
 public:
  void Awake(Session* self, NetworkComponent* network, AChannel* channel) override { self->Awake(network, channel); }
};

class SessionStartSystem : public StartSystem<Session> {
 public:
  void Start(Session* self) override { self->Start(); }
};

}  // namespace OrvModel

#include "net/session/Session.inl"
