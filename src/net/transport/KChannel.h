#pragma once

#include "core/TaskCompletionSource.h"
#include "net/kcp/KcpEngine.h"
#include "net/transport/AChannel.h"
#include "net/transport/CircularBuffer.h"
#include "net/transport/PacketParser.h"

#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace OrvModel {

class KService;

// A send made before the handshake ended: a copy of the packet, handed to the KCP engine once
// the channel is connected.
struct WaitSendBuffer {
  std::vector<uint8_t> Bytes;
  int Index = 0;
  int Length = 0;
};

// A KCP channel: one conversation on its service's UDP socket. Each KCP message is one packet;
// received messages go into recvBuffer behind a 2-byte length so that the packet parser cuts them
// out as on TCP. The engine and every buffer belong to the main thread; datagrams reach it in
// batches from the service's socket on the I/O thread.
class KChannel : public AChannel {
 public:
  // Fixed settings of every channel's engine.
  static constexpr int Mtu = 512;
  // A connected channel that receives no message for longer than this reports 10101.
  static constexpr uint32_t IdleTimeoutMs = 20000;
  // Connect requests are repeated this often until the accept answer arrives.
  static constexpr uint32_t ConnectRetryMs = 200;
  // Error codes reported through OnError.
  static constexpr int32_t ErrorDisconnected = 10052;  // a zero-length message or a disconnect datagram
  static constexpr int32_t ErrorIdle = 10101;

  // Connecting channel: sends the first connect request; sends are held until the answer.
  KChannel(uint32_t conn, const boost::asio::ip::udp::endpoint& remote, KService* service);
  // Accepted channel: connected at once, with `remoteConn` as the peer's id.
  KChannel(uint32_t conn, uint32_t remoteConn, const boost::asio::ip::udp::endpoint& remote, KService* service);
  ~KChannel() override;

  // Queues one packet. Fails when the channel is disposed ("KChannel已经被Dispose, 不能发送消息")
  // or the packet is longer than 60000 bytes. Past SendBufferLimit the packet is dropped and the
  // channel reports 10055 at the next drain, as the TCP channel does.
  void Send(const uint8_t* bytes, int index, int length) override;
  // Queues one packet made of the buffers in order; the same failures.
  void Send(std::span<const std::span<const uint8_t>> buffers) override;
  // Completes with the next packet. Fails when the channel is disposed
  // ("KChannel已经被Dispose, 不能接收消息"). One receive may be pending; a new one replaces it.
  Task<Packet> Recv() override;

  // Marks the channel disposed, removes it from its service, and sends four disconnect datagrams.
  void Dispose() override;

  // The service's update of this channel (connect retry, idle rule, engine timers).
  void Update(uint32_t now);
  // A KCP segment datagram from the channel's remote endpoint.
  void HandleRecv(std::span<const uint8_t> datagram, uint32_t now);
  // The accept answer for this connecting channel: `responseConn` is the peer's id.
  void HandleConnnect(uint32_t responseConn);
  // Sends the accept answer (again, for a repeated request).
  void HandleAccept(uint32_t requestConn);
  // The disconnect datagram of the peer: reports 10052 to the owner.
  void HandleDisconnect();
  // Sends (again) the connect request and schedules the next one.
  void Connect(uint32_t now);
  // The KCP engine's output: one datagram to the remote endpoint.
  void Output(const uint8_t* bytes, int count);

  uint32_t Conn() const { return conn_; }
  uint32_t RemoteConn() const { return remoteConn_; }
  bool IsConnected() const { return isConnected; }
  const boost::asio::ip::udp::endpoint& RemoteEndPoint() const { return remoteEndPoint; }
  uint32_t LastRecvTime() const { return lastRecvTime; }
  // The engine, once connected (null before).
  const KcpEngine* Engine() const { return kcp.get(); }
  // Whether the peer has sent anything beyond its connect request (accepted channels).
  bool IsEstablished() const { return established_; }
  // Forgets the owning service (it is going away).
  void DetachService() { service = nullptr; kservice_ = nullptr; }

 private:
  friend class KService;

  void CreateEngine();
  // Hands a packet to the engine; fails when it refuses it.
  void SendToEngine(std::span<const uint8_t> packet);
  // Checks the state and size before anything is queued.
  void CheckSend(std::size_t length) const;
  // Bytes not yet sent (an estimate in whole segments once connected).
  int64_t Unsent() const;
  // Moves complete messages from the engine into recvBuffer (while it holds less than its bound)
  // and completes a pending receive.
  void DrainEngine(uint32_t now);
  void SendControl(uint32_t word, uint32_t first, uint32_t second, int words);
  // Asks the service for an update at `time`, unless one is already due no later.
  void Schedule(uint32_t time);
  static constexpr std::size_t NotScheduled = static_cast<std::size_t>(-1);

  uint32_t conn_;
  uint32_t remoteConn_ = 0;
  KService* kservice_;
  boost::asio::ip::udp::endpoint remoteEndPoint;
  std::unique_ptr<KcpEngine> kcp;
  bool isConnected = false;
  bool established_ = false;
  bool removing_ = false;  // queued in the service's removedChannels
  // The channel's place in the service's due-time heap (NotScheduled: none) and its due time.
  std::size_t heapIndex_ = NotScheduled;
  uint32_t timerAt_ = 0;
  uint64_t updatePass_ = 0;  // the last update pass of the service that updated it
  std::deque<WaitSendBuffer> sendBuffer;
  std::size_t waitingBytes_ = 0;
  CircularBuffer recvBuffer;
  PacketParser parser;
  std::optional<TaskCompletionSource<Packet>> recvTcs;
  uint32_t lastRecvTime = 0;
  std::vector<uint8_t> cacheBytes;
  std::vector<uint8_t> sendScratch_;
};

}  // namespace OrvModel
