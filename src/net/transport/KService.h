#pragma once

#include "net/transport/AService.h"
#include "net/transport/KChannel.h"

#include <boost/asio/ip/udp.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace OrvModel {

// Settings of a KCP service and of the engines of its channels.
struct KServiceSettings {
  // KCP windows in segments (the receive window is at least 128, the fragment limit).
  int SendWindow = 32;
  int ReceiveWindow = 128;
  // A listening service holds at most this many accepted channels whose peer has sent nothing
  // beyond its connect request; further connect requests are dropped (with a log line).
  std::size_t MaxPendingChannels = 1000;
  // Bytes of received packets a channel holds for its consumer before it stops taking messages
  // out of the engine (the KCP window then holds the peer back).
  std::size_t MaxRecvBytes = 256 * 1024;
  // Datagrams waiting for the main thread beyond this many bytes are dropped (KCP resends them).
  std::size_t MaxPendingDatagramBytes = 8 * 1024 * 1024;
};

// The KCP transport service: every channel on one UDP socket. A listening service accepts
// connect requests on its endpoint; a connecting one only opens channels. Datagrams are received
// on the I/O thread and handled on the main thread in batches; datagrams to send are collected
// on the main thread and written by the I/O thread in batches. KCP timers are driven by Update,
// once per frame: a channel is updated when its timer is due or after it had traffic.
class KService : public AService {
 public:
  class Socket;

  // Connecting service: a UDP socket on any IPv4 address, port 0.
  explicit KService(KServiceSettings settings = {});
  // Listening service bound to `ipEndPoint` (port 0: any free port, see LocalEndPoint). Fails
  // with SocketException when it cannot bind.
  explicit KService(const IPEndPoint& ipEndPoint, KServiceSettings settings = {});
  ~KService() override;

  AChannel* GetChannel(int64_t id) override;
  // Completes with the next accepted channel (one waiting already, or the next to connect).
  // Fails with "service construct must use host and port param" on a connecting service. A
  // pending accept is replaced by a new one.
  Task<AChannel*> AcceptChannel() override;
  // A new connecting channel to `ipEndPoint` with a random connection id, returned at once.
  AChannel* ConnectChannel(const IPEndPoint& ipEndPoint) override;
  // Disposes that channel; its table entry goes at the end of the next Update.
  void Remove(int64_t channelId) override;
  // Updates the channels whose timer is due and those with traffic since the last update, then
  // drops the entries of removed channels.
  void Update() override;

  // Disposes every channel still held and closes the socket. Idempotent.
  void Dispose() override;

  // The next Update updates this channel.
  void AddToUpdate(int64_t id);
  // The channel is updated by the first Update at or after `time` (service clock). A channel
  // holds one place in the due-time table: an earlier time replaces its entry, a later one is
  // left for the channel to ask again when it wakes.
  void AddToNextTimeUpdate(uint32_t time, int64_t id);
  void ScheduleChannel(KChannel* channel, uint32_t time);

  // Main thread: queues one datagram for the socket (written at the end of the current batch or
  // at once outside one).
  void SendTo(const boost::asio::ip::udp::endpoint& to, const uint8_t* data, std::size_t size);

  // The endpoint the socket is bound to (the actual port).
  IPEndPoint LocalEndPoint() const { return local_; }
  bool IsListening() const { return listening_; }
  const KServiceSettings& Settings() const { return settings_; }
  // The service clock: milliseconds since the Unix epoch cut to 32 bits, read at each Update.
  uint32_t TimeNow() const { return timeNow_; }
  // Number of channels in the table (removed ones until the end of the next Update).
  std::size_t ChannelCount() const { return idChannels.size(); }
  // Accepted channels whose peer has sent nothing yet.
  std::size_t PendingChannelCount() const { return pending_; }
  // Datagrams dropped: for a channel from another endpoint, and for a full pending queue.
  uint64_t ForgedDatagrams() const { return forged_; }

  // Main thread: handles one received datagram (the receive loop calls it for each; public for
  // the fuzz target).
  void HandleDatagram(std::span<const uint8_t> datagram, const boost::asio::ip::udp::endpoint& from);

 private:
  friend class KChannel;
  struct PeerKey {
    boost::asio::ip::udp::endpoint endpoint;
    uint32_t conn;
    bool operator==(const PeerKey&) const = default;
  };
  struct PeerKeyHash {
    std::size_t operator()(const PeerKey& key) const;
  };
  // Opens the socket on the I/O thread and waits for the outcome.
  void Open(const boost::asio::ip::udp::endpoint& at);
  Task<> StartRecv();
  void HandleAccept(uint32_t requestConn, const boost::asio::ip::udp::endpoint& from);
  void TimerOut();
  void FlushOutbox();
  uint32_t NextConnectionId();
  // An accepted channel's peer sent its first segment.
  void OnEstablished(KChannel* channel);
  void Forget(int64_t id);
  // Opens and closes a batch: datagrams sent inside go out together when the outermost closes.
  void BeginBatch() { ++batchDepth_; }
  void EndBatch();

  KServiceSettings settings_;
  bool listening_ = false;
  IPEndPoint local_;
  std::shared_ptr<Socket> socket;
  uint32_t IdGenerater = 1000;
  uint32_t timeNow_ = 0;
  boost::unordered_flat_map<int64_t, Ref<KChannel>> idChannels;
  std::optional<TaskCompletionSource<AChannel*>> acceptTcs;
  std::deque<int64_t> backlog_;  // accepted channels nobody has taken with AcceptChannel yet
  std::deque<int64_t> removedChannels;
  boost::unordered_flat_set<int64_t> updateChannels;
  std::vector<int64_t> updating_;  // scratch: the ids of one update pass
  // Due-time table: a binary min-heap of channels by due time (on the wrapping clock); each
  // channel knows its place, so it is in the table at most once and leaves it when forgotten.
  std::vector<KChannel*> timerId;
  void SiftUp(std::size_t index);
  void SiftDown(std::size_t index);
  void Unschedule(KChannel* channel);
  uint64_t pass_ = 0;
  boost::unordered_flat_map<PeerKey, uint32_t, PeerKeyHash> acceptedBy_;  // (peer endpoint, peer id) -> local id
  std::size_t pending_ = 0;
  uint64_t forged_ = 0;
  uint32_t lastBacklogLog_ = 0;
  bool backlogLogged_ = false;
  int batchDepth_ = 0;
  struct Outbox;
  Outbox* outbox_ = nullptr;
};

}  // namespace OrvModel
