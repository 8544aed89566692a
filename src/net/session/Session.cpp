/*
 * Carries one connection's traffic in both directions. Call numbers a request, stores a callback
 * under that number and sends it. Start launches the receive loop, which passes each packet to
 * Run; Run completes the stored callback with a decoded response or gives the packet to the
 * dispatcher. Disposal can happen during any wait or callback, so code that resumes compares
 * instance ids before it touches the session. Dispose answers the calls still waiting before it
 * closes the channel.
 */
#include "net/session/Session.h"

#include "core/Exception.h"
#include "core/Log.h"
#include "core/TaskCompletionSource.h"
#include "net/session/ErrorCode.h"
#include "net/session/NetworkComponent.h"
#include "net/message/OpcodeHelper.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/message/OuterMessage.pb.h"
#include "net/session/RpcException.h"

#include <exception>
#include <string>

namespace OrvModel {

int32_t Session::RpcId = 0;

namespace {

constexpr const char* kDisposed = "session已经被Dispose了";

}  // namespace

NetworkComponent* Session::Network() const { return GetParent<NetworkComponent>(); }

const IPEndPoint& Session::RemoteAddress() const { return channel->RemoteAddress(); }

OrvModel::ChannelType Session::ChannelType() const { return channel->ChannelType(); }

void Session::Awake(NetworkComponent* /*network*/, AChannel* newChannel) {
  Error = 0;
  channel.reset(newChannel);
  requestCallback.clear();
  // Dispose leaves this flag set, so a reused instance could not start its loop without the reset.
  started_ = false;
}

void Session::Start() {
  // A second loop would compete with the first for the packets of the same channel.
  if (started_ || IsDisposed()) return;
  started_ = true;
  StartRecv().Detach();
}

Task<> Session::StartRecv() {
  Ref<Session> self(this);
  // Dispose empties the member, while the loop still needs the channel for its address and its
  // disposed state.
  Ref<AChannel> source = channel;
  // This loop belongs to this use of the instance: it ends when the instance id changes.
  const int64_t instanceId = InstanceId();
  while (InstanceId() == instanceId) {
    Packet packet;
    bool received = false;
    try {
      packet = co_await source->Recv();
      received = true;
    } catch (const BadInputException& e) {
      Log::BadInput(source->RemoteAddress().ToString(), e.what());
    } catch (const std::exception& e) {
      Log::Error(e);
    }
    // The session may have been disposed or reused during the wait; the packet then no longer
    // concerns this loop.
    if (InstanceId() != instanceId) co_return;
    if (!received) {
      // A disposed channel refuses every further receive: asking again would never end.
      if (source->IsDisposed()) co_return;
      continue;
    }
    // Handled apart from the receive, so a packet that fails in Run is logged and the loop goes on
    // to the next one.
    try {
      Run(packet);
    } catch (const BadInputException& e) {
      // The peer's bytes are at fault (unknown opcode, malformed body): one line, no trace.
      Log::BadInput(source->RemoteAddress().ToString(), e.what());
    } catch (const std::exception& e) {
      Log::Error(e);
    }
  }
}

void Session::Run(const Packet& packet) {
  if (packet.Length < Packet::MinSize) {
    const std::string peer = RemoteAddress().ToString();
    Log::BadInputLine(peer, "message error length < " + std::to_string(Packet::MinSize) + ", ip: " + peer);
    if (NetworkComponent* network = Network()) {
      network->Remove(Id);
    } else {
      Dispose();
    }
    return;
  }
  uint8_t flag = packet.Flag();
  uint16_t opcode = packet.Opcode();
  NetworkComponent* network = Network();
  // Hotfix opcodes go to the dispatcher whatever their flag. For the others the lowest flag bit
  // decides: 0, as Send(message) writes it, is dispatched, and 1, as Reply writes it, is matched
  // to a call below.
  if (OpcodeHelper::IsClientHotfixMessage(opcode) || (flag & 0x01) == 0) {
    network->MessageDispatcher->Dispatch(this, packet);
    return;
  }

  MessagePtr message = network->Decode(opcode, *packet.Bytes, Packet::Index, packet.Length - Packet::Index);
  if (!message || !MessageInterfaces::IsResponse(*message)) {
    throw BadInputException("flag is response, but message is not! " + std::to_string(opcode));
  }
  auto it = requestCallback.find(MessageInterfaces::GetRpcId(*message));
  if (it == requestCallback.end()) return;  // a late response of a cancelled call, or unknown
  // Taken out of the table before it runs, because the resumed code may make new calls or dispose
  // the session and so change the table.
  auto callback = std::move(it->second);
  requestCallback.erase(it);
  callback(message);
}

Task<MessagePtr> Session::Call(IMessage& request) {
  // The id wraps from the largest to the smallest 32-bit value.
  RpcId = static_cast<int32_t>(static_cast<uint32_t>(RpcId) + 1u);
  int32_t rpcId = RpcId;
  TaskCompletionSource<MessagePtr> tcs;
  // Stored before sending, so that a response always finds its entry. The type name is copied
  // because the request is only a reference and may be gone by then.
  requestCallback[rpcId] = [tcs, requestType = request.GetDescriptor()->full_name()](const MessagePtr& response) mutable {
    int32_t error = MessageInterfaces::GetError(*response);
    // The limit itself still counts as completion: 102 and 1000 reach the caller as a response,
    // 1001 or 2001 as a failure.
    if (error > ErrorCode::ERR_Exception) {
      auto inner = std::make_exception_ptr(RpcException(error, MessageInterfaces::GetMessage(*response)));
      tcs.SetException(std::make_exception_ptr(Exception("Rpc Error: " + requestType, inner)));
      return;
    }
    tcs.SetResult(response);
  };
  MessageInterfaces::SetRpcId(request, rpcId);
  Send(0, request);
  return tcs.GetTask();
}

Task<MessagePtr> Session::Call(IMessage& request, const CancellationToken& cancellationToken) {
  Task<MessagePtr> call = Call(request);
  // Reads back the id that the call above has just handed out; no other call may come between the
  // two lines.
  int32_t rpcId = RpcId;
  WeakRef<Session> weak(this);
  const int64_t instanceId = InstanceId();
  // Dropping the entry drops the completion source: the waiting code is released, never resumed.
  cancellationToken.Register([weak, rpcId, instanceId] {
    Session* session = weak.get();
    if (session != nullptr && session->InstanceId() == instanceId) session->requestCallback.erase(rpcId);
  });
  return call;
}

void Session::Send(uint8_t flag, IMessage& message) {
  if (IsDisposed()) throw Exception(kDisposed);
  NetworkComponent* network = Network();
  OpcodeTypeComponent* opcodes = network->OpcodeTypes();
  uint16_t opcode = opcodes != nullptr ? opcodes->GetOpcode(message) : 0;
  network->MessagePacker->SerializeTo(message, bodyBytes_);
  Send(flag, opcode, bodyBytes_);
}

void Session::Send(uint8_t flag, uint16_t opcode, std::span<const uint8_t> bytes) {
  if (IsDisposed()) throw Exception(kDisposed);
  flagBytes_[0] = flag;
  // Low byte first: opcode 10001 is 0x2711 and goes out as 0x11, 0x27, after the flag byte and
  // before the body.
  opcodeBytes_[0] = static_cast<uint8_t>(opcode & 0xFF);
  opcodeBytes_[1] = static_cast<uint8_t>(opcode >> 8);
  const std::span<const uint8_t> buffers[3] = {flagBytes_, opcodeBytes_, bytes};
  channel->Send(buffers);
}

void Session::Reply(IMessage& response) {
  if (IsDisposed()) throw Exception(kDisposed);
  Send(1, response);
}

void Session::Dispose() {
  if (IsDisposed()) return;
  // Removing the table entry or running a callback can drop the last other reference while this
  // method is still working.
  Ref<Session> keep(this);
  int64_t id = Id;
  NetworkComponent* network = Network();
  Entity::Dispose();

  // Pending calls complete (or fail, above 1000) with the error the channel reported.
  auto pending = std::move(requestCallback);
  // The callbacks run from the separate table, so whatever they do to requestCallback doesn't
  // disturb the loop.
  requestCallback.clear();
  for (auto& [rpcId, callback] : pending) {
    auto response = std::make_shared<ResponseMessage>();
    response->set_rpcid(0);
    // With Error 0 the call completes with a plain ResponseMessage; with 10055 it fails. That is
    // why Error is cleared only after the loop.
    response->set_error(Error);
    try {
      callback(response);
    } catch (const std::exception& e) {
      Log::Error(e);
    }
  }

  Error = 0;
  if (channel) {
    Ref<AChannel> old = std::move(channel);
    old->Dispose();
  }
  // Erases the entry when the session was disposed directly. If Remove started the disposal, the
  // entry is already gone and this does nothing.
  if (network != nullptr) network->Remove(id);
  // A callback that makes a new call on the disposed session leaves an entry behind, since Call
  // stores it before Send throws.
  requestCallback.clear();
}

}  // namespace OrvModel
