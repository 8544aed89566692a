#pragma once

#include "config/AppType.h"
#include "core/Component.h"
#include "core/Task.h"
#include "net/transport/AService.h"
#include "net/message/IMessageDispatcher.h"
#include "net/message/IMessagePacker.h"
#include "net/transport/IPEndPoint.h"
#include "net/session/Session.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <memory>
#include <span>

namespace OrvModel {

class OpcodeTypeComponent;

// The transport protocol of a network component.
enum class NetworkProtocol { TCP = 0, KCP = 1 };

// Owns one transport service and every session on its channels: a session per opened or
// accepted channel, disposed when its channel reports an error. Main thread.
class NetworkComponent : public Component {
 public:
  // Kind of process; the runtime neither sets nor reads it.
  OrvModel::AppType AppType = OrvModel::AppType::None;
  // Encodes and decodes message bodies (set by the concrete component).
  std::shared_ptr<IMessagePacker> MessagePacker;
  // Receives every packet that is not a response to a call (set by the concrete component).
  std::shared_ptr<IMessageDispatcher> MessageDispatcher;

  AService* Service() const { return service_.get(); }

  // Connecting component: a service without listener.
  void Awake(NetworkProtocol protocol);
  // Listening component on `ipEndPoint`, accepting sessions until disposed. A failure is
  // raised as one whose message is the endpoint, with the cause inside.
  void Awake(NetworkProtocol protocol, const IPEndPoint& ipEndPoint);

  // A session to `ipEndPoint` (connects in the background); null after logging a failure.
  virtual Session* Create(const IPEndPoint& ipEndPoint);
  // Completes with a session on the next accepted channel.
  virtual Task<Session*> Accept();
  // Removes and disposes the session, if present.
  virtual void Remove(int64_t id);
  // The session with that id, or null.
  Session* Get(int64_t id) const;
  // Every live session (a snapshot).
  std::vector<Session*> Sessions() const;

  // The opcode table on the entity that holds this component, or null.
  OpcodeTypeComponent* OpcodeTypes() const;
  // Decodes `count` bytes from `index` as the message type of `opcode` with MessagePacker. Fails
  // when there is no opcode table, and with BadInputException when the opcode is unknown or the
  // bytes are not such a message.
  MessagePtr Decode(uint16_t opcode, std::span<const uint8_t> bytes, int index, int count) const;

  // Drives the service once per frame.
  void Update();

  // Disposes every session, then the service.
  void Dispose() override;

 private:
  Session* AddSession(AChannel* channel);
  Task<> StartAccept();

  Ref<AService> service_;
  boost::unordered_flat_map<int64_t, Ref<Session>> sessions;
};

}  // namespace OrvModel
