#include "net/transport/KChannel.h"

#include "core/Exception.h"
#include "core/Log.h"
#include "core/OneThreadSynchronizationContext.h"
#include "net/transport/KService.h"
#include "net/transport/KcpProtocalType.h"

#include <algorithm>
#include <string>

namespace OrvModel {

namespace {

std::string Describe(const boost::asio::ip::udp::endpoint& endpoint) {
  return IPEndPoint(endpoint.address(), endpoint.port()).ToString();
}

}  // namespace

KChannel::KChannel(uint32_t conn, const boost::asio::ip::udp::endpoint& remote, KService* owner)
    : AChannel(owner, ChannelType::Connect),
      conn_(conn),
      kservice_(owner),
      remoteEndPoint(remote),
      parser(recvBuffer),
      lastRecvTime(owner->TimeNow()),
      cacheBytes(65535) {
  Id = conn;
  SetRemoteAddress(IPEndPoint(remote.address(), remote.port()));
}

KChannel::KChannel(uint32_t conn, uint32_t remoteConn, const boost::asio::ip::udp::endpoint& remote, KService* owner)
    : AChannel(owner, ChannelType::Accept),
      conn_(conn),
      remoteConn_(remoteConn),
      kservice_(owner),
      remoteEndPoint(remote),
      isConnected(true),
      parser(recvBuffer),
      lastRecvTime(owner->TimeNow()),
      cacheBytes(65535) {
  Id = conn;
  SetRemoteAddress(IPEndPoint(remote.address(), remote.port()));
  CreateEngine();
}

KChannel::~KChannel() = default;

void KChannel::CreateEngine() {
  kcp = std::make_unique<KcpEngine>(remoteConn_, [this](const uint8_t* bytes, int count) { Output(bytes, count); });
  kcp->SetReceiveConversation(conn_);
  kcp->SetMtu(Mtu);
  kcp->SetNoDelay(1, 10, 2, 1);
  if (kservice_ != nullptr) kcp->SetWindowSize(kservice_->Settings().SendWindow, kservice_->Settings().ReceiveWindow);
}

void KChannel::SendControl(uint32_t word, uint32_t first, uint32_t second, int words) {
  if (kservice_ == nullptr) return;
  uint8_t* at = cacheBytes.data();
  for (uint32_t value : {word, first, second}) {
    for (int b = 0; b < 4; ++b) *at++ = static_cast<uint8_t>(value >> (8 * b));
  }
  kservice_->SendTo(remoteEndPoint, cacheBytes.data(), static_cast<std::size_t>(words) * 4);
}

void KChannel::Connect(uint32_t now) {
  SendControl(KcpProtocalType::SYN, conn_, 0, 2);
  if (kservice_ != nullptr) kservice_->AddToNextTimeUpdate(now + ConnectRetryMs, Id);
}

void KChannel::HandleAccept(uint32_t requestConn) { SendControl(KcpProtocalType::ACK, requestConn, conn_, 3); }

void KChannel::HandleConnnect(uint32_t responseConn) {
  if (isConnected) return;
  remoteConn_ = responseConn;
  isConnected = true;
  CreateEngine();
  std::deque<WaitSendBuffer> waiting = std::move(sendBuffer);
  sendBuffer.clear();
  waitingBytes_ = 0;
  for (const WaitSendBuffer& buffer : waiting) {
    SendToEngine(std::span<const uint8_t>(buffer.Bytes.data() + buffer.Index, static_cast<std::size_t>(buffer.Length)));
  }
  if (kservice_ != nullptr) kservice_->AddToUpdate(Id);
}

void KChannel::HandleDisconnect() { OnError(ErrorDisconnected); }

void KChannel::Output(const uint8_t* bytes, int count) {
  if (kservice_ == nullptr || IsDisposed()) return;
  kservice_->SendTo(remoteEndPoint, bytes, static_cast<std::size_t>(count));
}

void KChannel::CheckSend(std::size_t length) const {
  if (IsDisposed()) throw Exception("KChannel已经被Dispose, 不能发送消息");
  if (length > static_cast<std::size_t>(PacketParser::MaxPacketSize)) {
    throw ArgumentException("packet too large to send, size: " + std::to_string(length) + ", at most " +
                            std::to_string(PacketParser::MaxPacketSize));
  }
}

int64_t KChannel::Unsent() const {
  // Held before the handshake, or segments waiting in the engine (queued or unacknowledged).
  return kcp ? static_cast<int64_t>(kcp->WaitSendCount()) * (Mtu - KcpEngine::Overhead)
             : static_cast<int64_t>(waitingBytes_);
}

void KChannel::SendToEngine(std::span<const uint8_t> packet) {
  if (kcp->Send(packet) < 0) {
    throw InvalidOperationException("KChannel " + std::to_string(Id) + ": the KCP engine refused a packet of " +
                                    std::to_string(packet.size()) + " bytes");
  }
}

void KChannel::Send(const uint8_t* bytes, int index, int length) {
  if (index < 0 || length < 0) {
    if (IsDisposed()) throw Exception("KChannel已经被Dispose, 不能发送消息");
    throw ArgumentException("KChannel.Send: negative index or length");
  }
  CheckSend(static_cast<std::size_t>(length));
  if (SendWouldOverflow(Unsent(), length)) return;
  const std::span<const uint8_t> packet(bytes + index, static_cast<std::size_t>(length));
  if (!isConnected) {
    // The caller's array may not outlive this call: the waiting send keeps a copy.
    sendBuffer.push_back(WaitSendBuffer{std::vector<uint8_t>(packet.begin(), packet.end()), 0, length});
    waitingBytes_ += packet.size();
    return;
  }
  SendToEngine(packet);
  if (kservice_ != nullptr) kservice_->AddToUpdate(Id);
}

void KChannel::Send(std::span<const std::span<const uint8_t>> buffers) {
  std::size_t length = 0;
  for (const auto& buffer : buffers) length += buffer.size();
  CheckSend(length);
  if (SendWouldOverflow(Unsent(), static_cast<int64_t>(length))) return;
  if (!isConnected) {
    WaitSendBuffer waiting;
    waiting.Bytes.reserve(length);
    for (const auto& buffer : buffers) waiting.Bytes.insert(waiting.Bytes.end(), buffer.begin(), buffer.end());
    waiting.Length = static_cast<int>(length);
    sendBuffer.push_back(std::move(waiting));
    waitingBytes_ += length;
    return;
  }
  // Connected: the engine copies the packet into its segments, so one scratch array serves.
  sendScratch_.clear();
  for (const auto& buffer : buffers) sendScratch_.insert(sendScratch_.end(), buffer.begin(), buffer.end());
  SendToEngine(sendScratch_);
  if (kservice_ != nullptr) kservice_->AddToUpdate(Id);
}

Task<Packet> KChannel::Recv() {
  if (IsDisposed()) throw Exception("KChannel已经被Dispose, 不能接收消息");
  if (parser.Parse()) {
    TaskCompletionSource<Packet> done;
    done.SetResult(parser.GetPacket());
    // Room in the receive buffer again: take what waits in the engine.
    if (kcp && kservice_ != nullptr) DrainEngine(kservice_->TimeNow());
    return done.GetTask();
  }
  if (recvTcs) {
    // The replaced receive is dropped at the next drain, not inside its awaiter's call.
    TaskCompletionSource<Packet> dropped = std::move(*recvTcs);
    recvTcs.reset();
    auto* context = OneThreadSynchronizationContext::Current();
    if (context != nullptr && context->IsMainThread()) context->Add([dropped = std::move(dropped)] {});
  }
  recvTcs.emplace();
  return recvTcs->GetTask();
}

void KChannel::HandleRecv(std::span<const uint8_t> datagram, uint32_t now) {
  if (!kcp) return;  // a segment before the accept answer
  Ref<KChannel> keep(UseCount() > 0 ? this : nullptr);
  const int result = kcp->Input(datagram);
  if (kservice_ != nullptr) kservice_->AddToUpdate(Id);
  if (result < 0) {
    Log::BadInput(Describe(remoteEndPoint), "malformed KCP segment for channel " + std::to_string(Id) +
                                                " ignored (input result " + std::to_string(result) + ")");
    return;
  }
  if (!established_) {
    established_ = true;
    if (kservice_ != nullptr && ChannelType() == OrvModel::ChannelType::Accept) kservice_->OnEstablished(this);
  }
  DrainEngine(now);
}

void KChannel::DrainEngine(uint32_t now) {
  const std::size_t limit = kservice_ != nullptr ? kservice_->Settings().MaxRecvBytes : 0;
  while (!IsDisposed()) {
    if (limit != 0 && static_cast<std::size_t>(recvBuffer.Length()) >= limit) return;  // the consumer is behind
    const int peek = kcp->PeekSize();
    if (peek < 0) return;
    if (peek == 0) {
      // A complete message of length 0: the peer's way of saying it is gone.
      OnError(ErrorDisconnected);
      return;
    }
    const int size = kcp->Receive(cacheBytes);
    if (size <= 0) return;
    lastRecvTime = now;
    if (size > PacketParser::MaxPacketSize) {
      // Written into the buffer it would desynchronise the parser: refused here instead.
      Log::BadInput(Describe(remoteEndPoint), "packet too large, size: " + std::to_string(size) + " (dropped)");
      continue;
    }
    const uint8_t prefix[2] = {static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>((size >> 8) & 0xFF)};
    recvBuffer.Write(std::span<const uint8_t>(prefix));
    recvBuffer.Write(std::span<const uint8_t>(cacheBytes.data(), static_cast<std::size_t>(size)));
    if (recvTcs && parser.Parse()) {
      TaskCompletionSource<Packet> tcs = std::move(*recvTcs);
      recvTcs.reset();
      tcs.SetResult(parser.GetPacket());
    }
  }
}

void KChannel::Schedule(uint32_t time) {
  if (kservice_ != nullptr) kservice_->ScheduleChannel(this, time);
}

void KChannel::Update(uint32_t now) {
  if (!isConnected) {
    Connect(now);
    return;
  }
  if (now - lastRecvTime > IdleTimeoutMs) {
    OnError(ErrorIdle);
    return;
  }
  const uint32_t idleDeadline = lastRecvTime + IdleTimeoutMs + 1;
  if (kcp->IsIdle()) {
    // Nothing to send, acknowledge or probe: the engine has no work until the next traffic,
    // which schedules the channel again. Wake only for the idle rule.
    Schedule(idleDeadline);
    return;
  }
  // New data is flushed at once rather than at the next interval: wire-compatible, and it saves
  // up to one interval of latency per hop. Acknowledgements alone wait for the interval (as the
  // protocol has them), so that they ride on the next data instead of a datagram of their own.
  if (!kcp->Update(now) && kcp->HasPendingData()) kcp->Flush();
  if (IsDisposed()) return;
  Schedule(kcp->IsIdle() ? idleDeadline : kcp->Check(now));
}

void KChannel::Dispose() {
  if (IsDisposed()) return;
  Ref<KChannel> keep(UseCount() > 0 ? this : nullptr);
  AChannel::Dispose();
  for (int i = 0; i < 4; ++i) SendControl(KcpProtocalType::FIN, conn_, remoteConn_, 3);
  DetachService();
  // A pending receive never completes; it is dropped at the next drain.
  if (recvTcs) {
    TaskCompletionSource<Packet> dropped = std::move(*recvTcs);
    recvTcs.reset();
    auto* context = OneThreadSynchronizationContext::Current();
    if (context != nullptr && context->IsMainThread()) context->Add([dropped = std::move(dropped)] {});
  }
}

}  // namespace OrvModel
