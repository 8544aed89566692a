/*
 * Turns transport channels into sessions and keeps those in a table by id. Outgoing connections
 * come through Create and incoming ones through the accept loop that the listening Awake starts;
 * both end in AddSession, which ties the session's life to the channel's error callback. Instance
 * ids saved before a wait or in a callback tell whether the object is still in the same use. An
 * Awake has to succeed first, because Create and Accept use the service without checking it.
 */
#include "net/session/NetworkComponent.h"

#include "core/ComponentFactory.h"
#include "core/Exception.h"
#include "core/IdGenerater.h"
#include "core/Log.h"
#include "net/transport/AChannel.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/session/Session.h"
#include "net/transport/KService.h"
#include "net/transport/TService.h"

#include <string>

namespace OrvModel {

void NetworkComponent::Awake(NetworkProtocol protocol) {
  switch (protocol) {
    case NetworkProtocol::TCP:
      service_ = MakeRef<TService>();
      return;
    case NetworkProtocol::KCP:
      service_ = MakeRef<KService>();
      return;
  }
  // Reached only by a value cast from outside the enum; 2 gives "protocol is out of range: 2".
  throw ArgumentException("protocol is out of range: " + std::to_string(static_cast<int>(protocol)));
}

void NetworkComponent::Awake(NetworkProtocol protocol, const IPEndPoint& ipEndPoint) {
  try {
    switch (protocol) {
      case NetworkProtocol::TCP:
        service_ = MakeRef<TService>(ipEndPoint);
        break;
      case NetworkProtocol::KCP:
        service_ = MakeRef<KService>(ipEndPoint);
        break;
      default:
        throw ArgumentException("protocol is out of range: " + std::to_string(static_cast<int>(protocol)));
    }
    // The loop runs on after Awake returns. StartAccept catches and logs later accept errors
    // itself, so they don't arrive in the catch below.
    StartAccept().Detach();
  } catch (...) {
    throw Exception(ipEndPoint.ToString(), std::current_exception());
  }
}

Task<> NetworkComponent::StartAccept() {
  // Keeps the object in memory while the coroutine is suspended, so that InstanceId() can still be
  // read after the wait.
  Ref<NetworkComponent> self(this);
  const int64_t instanceId = InstanceId();
  while (InstanceId() == instanceId) {
    try {
      co_await Accept();
    } catch (const std::exception& e) {
      // A disposed component's service stops accepting: that ends the loop quietly.
      if (InstanceId() == instanceId) Log::Error(e);
      co_return;
    }
  }
}

Session* NetworkComponent::AddSession(AChannel* channel) {
  Session* session =
      ComponentFactory::CreateWithId<Session, NetworkComponent*, AChannel*>(IdGenerater::GenerateId(), this, channel);
  // Session::Network() reads the parent, so the session can't send or dispatch before this is set.
  session->SetParent(this);
  // The callback outlives neither use: a session or component that was disposed (and perhaps
  // handed out again) since has another instance id and is left alone.
  WeakRef<NetworkComponent> weakNetwork(this);
  WeakRef<Session> weakSession(session);
  const int64_t networkId = InstanceId();
  const int64_t sessionId = session->InstanceId();
  channel->AddErrorCallback([weakNetwork, weakSession, networkId, sessionId](AChannel* /*channel*/, int32_t error) {
    Session* target = weakSession.get();
    NetworkComponent* network = weakNetwork.get();
    if (target == nullptr || target->InstanceId() != sessionId) return;
    // Must precede the disposal, which hands Error to the pending calls: 10055, being above 1000,
    // makes each of them fail.
    target->Error = error;
    if (network != nullptr && network->InstanceId() == networkId) {
      network->Remove(target->Id);
    } else {
      target->Dispose();
    }
  });
  sessions[session->Id] = Ref<Session>(session);
  return session;
}

Session* NetworkComponent::Create(const IPEndPoint& ipEndPoint) {
  try {
    AChannel* channel = service_->ConnectChannel(ipEndPoint);
    return AddSession(channel);
  } catch (const std::exception& e) {
    Log::Error(e);
    return nullptr;
  }
}

Task<Session*> NetworkComponent::Accept() {
  Ref<NetworkComponent> self(this);
  // Dispose moves service_ away and may run during the wait; this reference keeps the service
  // alive until the accept has finished.
  Ref<AService> service = service_;
  const int64_t instanceId = InstanceId();
  AChannel* channel = co_await service->AcceptChannel();
  // A channel that arrives after disposal would get no owner here, so it is closed instead of
  // becoming a session.
  if (InstanceId() != instanceId) {
    channel->Dispose();
    throw InvalidOperationException("the network component was disposed while accepting");
  }
  co_return AddSession(channel);
}

Session* NetworkComponent::Get(int64_t id) const {
  auto it = sessions.find(id);
  return it == sessions.end() ? nullptr : it->second.get();
}

std::vector<Session*> NetworkComponent::Sessions() const {
  std::vector<Session*> result;
  result.reserve(sessions.size());
  for (const auto& [id, session] : sessions) result.push_back(session.get());
  return result;
}

void NetworkComponent::Remove(int64_t id) {
  auto it = sessions.find(id);
  if (it == sessions.end()) return;
  // The entry leaves the table before the disposal because Session::Dispose calls Remove again
  // with the same id; that second call finds nothing and returns.
  Ref<Session> session = std::move(it->second);
  sessions.erase(it);
  session->Dispose();
}

OpcodeTypeComponent* NetworkComponent::OpcodeTypes() const {
  auto* holder = GetParent<Entity>();
  return holder != nullptr ? holder->GetComponent<OpcodeTypeComponent>() : nullptr;
}

MessagePtr NetworkComponent::Decode(uint16_t opcode, std::span<const uint8_t> bytes, int index, int count) const {
  OpcodeTypeComponent* opcodes = OpcodeTypes();
  if (opcodes == nullptr) throw InvalidOperationException("no opcode table beside the network component");
  const TypeInfo* type = opcodes->GetType(opcode);
  if (type == nullptr) throw BadInputException("no message type for opcode " + std::to_string(opcode));
  return MessagePacker->DeserializeFrom(type, bytes, index, count);
}

void NetworkComponent::Update() {
  // There is no service before a successful Awake or after Dispose.
  if (service_) service_->Update();
}

void NetworkComponent::Dispose() {
  if (IsDisposed()) return;
  Ref<NetworkComponent> keep(this);
  Component::Dispose();
  // Each session's disposal erases its own entry through Remove, which would break an iteration
  // over the map itself, so the ids are copied first.
  std::vector<int64_t> ids;
  ids.reserve(sessions.size());
  for (const auto& [id, session] : sessions) ids.push_back(id);
  for (int64_t id : ids) {
    auto it = sessions.find(id);
    // Disposing one session can run callbacks that remove others, so a copied id may already be
    // gone.
    if (it == sessions.end()) continue;
    Ref<Session> session = it->second;
    session->Dispose();
  }
  sessions.clear();
  if (service_) {
    Ref<AService> service = std::move(service_);
    service->Dispose();
  }
  MessagePacker.reset();
  MessageDispatcher.reset();
}

}  // namespace OrvModel
