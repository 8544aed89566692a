#include "net/transport/KService.h"

#include "core/Exception.h"
#include "core/Log.h"
#include "core/RandomHelper.h"
#include "core/TimeHelper.h"
#include "net/transport/KcpProtocalType.h"
#include "net/transport/NetworkThread.h"
#include "net/transport/SocketError.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/container_hash/hash.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <random>
#include <string>

namespace OrvModel {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

inline int32_t Diff(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }

inline uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

std::string Describe(const udp::endpoint& endpoint) { return IPEndPoint(endpoint.address(), endpoint.port()).ToString(); }


// Datagrams of one batch: their bytes back to back, and where each starts, its size and its peer.
struct Datagrams {
  struct Item {
    uint32_t offset;
    uint32_t size;
    udp::endpoint peer;
  };
  std::vector<uint8_t> bytes;
  std::vector<Item> items;
  void Add(const uint8_t* data, std::size_t size, const udp::endpoint& peer) {
    items.push_back({static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(size), peer});
    bytes.insert(bytes.end(), data, data + size);
  }
  void Clear() {
    bytes.clear();
    items.clear();
  }
  bool Empty() const { return items.empty(); }
};

}  // namespace

struct KService::Outbox : Datagrams {};

// The UDP socket, on the I/O thread. Received datagrams collect in a batch that is handed to the
// main thread whenever it asks for the next one (at most one batch is with the main thread at a
// time, so a busy main thread gets everything that arrived meanwhile in one go). Datagrams to
// send arrive in batches from the main thread and are written at once.
class KService::Socket final : public NetworkThread::IoObject, public std::enable_shared_from_this<Socket> {
 public:
  using Batch = std::shared_ptr<Datagrams>;

  explicit Socket(std::size_t maxPendingBytes) : maxPendingBytes_(maxPendingBytes) {}
  ~Socket() override { delete returned_.load(); }

  // I/O thread: opens and binds; the bound endpoint, or the failure.
  udp::endpoint Open(const udp::endpoint& at, boost::system::error_code& error) {
    socket_.emplace(NetworkThread::Context());
    socket_->open(at.protocol(), error);
    if (!error) socket_->bind(at, error);
    if (!error) socket_->non_blocking(true, error);
    if (error) {
      boost::system::error_code ignored;
      socket_->close(ignored);
      socket_.reset();
      return {};
    }
    NetworkThread::Register(this);
    const udp::endpoint bound = socket_->local_endpoint(error);
    ReceiveNext();
    return bound;
  }

  // Main thread: the next batch of received datagrams, giving back the previous one for reuse.
  // Completes with null once the socket is closed.
  Task<Batch> NextBatch(Batch done) {
    TaskCompletionSource<Batch> tcs;
    Task<Batch> task = tcs.GetTask();
    NetworkThread::Post([self = shared_from_this(), done = std::move(done), tcs = std::move(tcs)]() mutable {
      if (done) {
        done->Clear();
        self->spare_ = std::move(done);
      }
      if (self->ioClosed_) {
        tcs.SetResult(nullptr);
        return;
      }
      self->waiter_.emplace(std::move(tcs));
      if (!self->filling_->Empty()) self->HandOver();
    });
    return task;
  }

  // Main thread: writes the datagrams of `outbox` (taken over) on the I/O thread.
  void Write(Outbox* outbox) {
    NetworkThread::Post([self = shared_from_this(), outbox] {
      if (self->socket_) {
        for (const auto& item : outbox->items) {
          boost::system::error_code error;
          // Non-blocking: a full socket buffer drops the datagram, which KCP sends again.
          self->socket_->send_to(asio::buffer(outbox->bytes.data() + item.offset, item.size), item.peer, 0, error);
        }
      }
      outbox->Clear();
      delete self->returned_.exchange(outbox);
    });
  }
  // Main thread: an emptied outbox written earlier, or a new one.
  Outbox* TakeOutbox() {
    Outbox* outbox = returned_.exchange(nullptr);
    return outbox != nullptr ? outbox : new Outbox();
  }

  // Main thread: closes the socket on the I/O thread. Idempotent.
  void Close() {
    if (closing_) return;
    closing_ = true;
    NetworkThread::Post([self = shared_from_this()] { self->CloseOnIoThread(); });
  }

  void CloseOnIoThread() noexcept override {
    ioClosed_ = true;
    if (waiter_) {
      TaskCompletionSource<Batch> tcs = std::move(*waiter_);
      waiter_.reset();
      tcs.TrySetResult(nullptr);
    }
    if (!socket_) return;
    boost::system::error_code error;
    socket_->close(error);
    socket_.reset();
    NetworkThread::Unregister(this);
  }

  // Main thread only: the service is gone (disposed or destroyed); the receive loop ends.
  bool detached = false;

 private:
  // I/O thread.
  void ReceiveNext() {
    if (!socket_) return;
    socket_->async_receive_from(asio::buffer(scratch_), from_,
                                [self = shared_from_this()](const boost::system::error_code& error, std::size_t n) {
                                  self->OnReceived(error, n);
                                });
  }

  void OnReceived(const boost::system::error_code& error, std::size_t n) {
    if (error == asio::error::operation_aborted || !socket_) return;
    if (error) {
      // An ICMP report for an earlier send, or a truncated datagram: go on receiving.
      if (error != asio::error::connection_refused && error != asio::error::message_size) {
        Log::Error("KService: receive failed: " + error.message());
      }
    } else if (filling_->bytes.size() + n > maxPendingBytes_) {
      ++dropped_;  // the main thread is far behind: KCP resends what is lost here
    } else {
      filling_->Add(scratch_.data(), n, from_);
      if (waiter_) HandOver();
    }
    ReceiveNext();
  }

  void HandOver() {
    Batch batch = std::move(filling_);
    filling_ = spare_ ? std::move(spare_) : std::make_shared<Datagrams>();
    TaskCompletionSource<Batch> tcs = std::move(*waiter_);
    waiter_.reset();
    tcs.SetResult(std::move(batch));
  }

  std::size_t maxPendingBytes_;
  std::optional<udp::socket> socket_;  // I/O thread only
  std::array<uint8_t, 65536> scratch_{};
  udp::endpoint from_;
  Batch filling_ = std::make_shared<Datagrams>();
  Batch spare_;
  std::optional<TaskCompletionSource<Batch>> waiter_;
  bool ioClosed_ = false;
  uint64_t dropped_ = 0;
  std::atomic<Outbox*> returned_{nullptr};
  bool closing_ = false;  // main thread
};

std::size_t KService::PeerKeyHash::operator()(const PeerKey& key) const {
  std::size_t seed = std::hash<std::string>()(key.endpoint.address().to_string());
  boost::hash_combine(seed, key.endpoint.port());
  boost::hash_combine(seed, key.conn);
  return seed;
}

// ---- construction ----

KService::KService(KServiceSettings settings) : settings_(settings) {
  Open(udp::endpoint(asio::ip::address_v4::any(), 0));
}

KService::KService(const IPEndPoint& ipEndPoint, KServiceSettings settings) : settings_(settings), listening_(true) {
  Open(udp::endpoint(ipEndPoint.Address, ipEndPoint.Port));
}

void KService::Open(const udp::endpoint& at) {
  timeNow_ = static_cast<uint32_t>(TimeHelper::ClientNow());
  socket = std::make_shared<Socket>(settings_.MaxPendingDatagramBytes);
  // The outcome crosses threads as plain values; the failure is built here, on the main thread.
  struct Outcome {
    int32_t number = 0;
    std::string message;
    udp::endpoint bound;
  };
  std::promise<Outcome> opened;
  std::future<Outcome> result = opened.get_future();
  NetworkThread::Post([s = socket, at, &opened] {
    Outcome outcome;
    boost::system::error_code error;
    outcome.bound = s->Open(at, error);
    if (error) outcome = {SocketError::FromErrorCode(error), error.message(), {}};
    opened.set_value(std::move(outcome));
  });
  Outcome outcome = result.get();
  if (outcome.number != 0) {
    socket.reset();
    throw SocketException(outcome.number, std::string(SocketError::Name(outcome.number)) + ": " + outcome.message);
  }
  local_ = IPEndPoint(outcome.bound.address(), outcome.bound.port());
  StartRecv().Detach();
}

KService::~KService() {
  for (KChannel* channel : timerId) channel->heapIndex_ = KChannel::NotScheduled;
  timerId.clear();
  auto channels = std::move(idChannels);
  for (auto& [id, channel] : channels) channel->DetachService();
  if (socket) {
    socket->detached = true;
    socket->Close();
  }
  delete outbox_;
}

void KService::Dispose() {
  if (IsDisposed()) return;
  Ref<KService> keep(UseCount() > 0 ? this : nullptr);
  // Channels left (not taken by sessions, or taken by sessions that outlive the service) are
  // disposed here, so that none keeps a service that is gone. Their disconnect datagrams go out
  // before the socket closes.
  BeginBatch();
  std::vector<int64_t> ids;
  ids.reserve(idChannels.size());
  for (const auto& entry : idChannels) ids.push_back(entry.first);
  for (int64_t id : ids) {
    auto it = idChannels.find(id);
    if (it != idChannels.end() && !it->second->IsDisposed()) it->second->Dispose();
  }
  EndBatch();
  FlushOutbox();
  for (KChannel* channel : timerId) channel->heapIndex_ = KChannel::NotScheduled;
  timerId.clear();
  for (auto& [id, channel] : idChannels) channel->DetachService();
  idChannels.clear();
  acceptTcs.reset();
  if (socket) {
    socket->detached = true;
    socket->Close();
    socket.reset();
  }
  AService::Dispose();
}

// ---- receiving ----

Task<> KService::StartRecv() {
  std::shared_ptr<Socket> sock = socket;
  Socket::Batch batch;
  for (;;) {
    // The request is its own statement: the batch handed back must not be a temporary of the
    // suspending expression.
    Task<Socket::Batch> next = sock->NextBatch(std::move(batch));
    batch = co_await next;
    if (!batch || sock->detached) co_return;
    Ref<KService> keep(UseCount() > 0 ? this : nullptr);
    BeginBatch();
    for (const auto& item : batch->items) {
      if (sock->detached) break;
      try {
        HandleDatagram(std::span<const uint8_t>(batch->bytes.data() + item.offset, item.size), item.peer);
      } catch (const std::exception& e) {
        Log::BadInput(Describe(item.peer), std::string("datagram refused: ") + e.what());
      }
    }
    if (sock->detached) co_return;
    EndBatch();
  }
}

void KService::HandleDatagram(std::span<const uint8_t> datagram, const udp::endpoint& from) {
  if (datagram.size() < 4) return;
  const uint8_t* data = datagram.data();
  const uint32_t word = Read32(data);
  switch (word) {
    case KcpProtocalType::SYN:
      if (datagram.size() == 8) HandleAccept(Read32(data + 4), from);
      return;
    case KcpProtocalType::ACK: {
      if (datagram.size() != 12) return;
      auto it = idChannels.find(Read32(data + 4));
      if (it == idChannels.end() || it->second->IsDisposed()) return;
      KChannel* channel = it->second.get();
      if (channel->ChannelType() != ChannelType::Connect || channel->RemoteEndPoint() != from) return;
      channel->HandleConnnect(Read32(data + 8));
      return;
    }
    case KcpProtocalType::FIN: {
      if (datagram.size() != 12) return;
      int64_t id = Read32(data + 8);
      if (id == 0) {
        // From a connecting side that has not had the accept answer yet: it names only itself.
        auto known = acceptedBy_.find(PeerKey{from, Read32(data + 4)});
        if (known == acceptedBy_.end()) return;
        id = known->second;
      }
      auto it = idChannels.find(id);
      if (it == idChannels.end() || it->second->IsDisposed()) return;
      Ref<KChannel> channel = it->second;
      // Only the peer of the channel may close it.
      if (channel->RemoteEndPoint() != from) return;
      if (channel->RemoteConn() != 0 && channel->RemoteConn() != Read32(data + 4)) return;
      channel->HandleDisconnect();
      if (!channel->IsDisposed()) Remove(id);
      return;
    }
    default: {
      auto it = idChannels.find(word);
      if (it == idChannels.end() || it->second->IsDisposed()) return;
      KChannel* channel = it->second.get();
      if (channel->RemoteEndPoint() != from) {
        // Counted, and logged for the first and every thousandth, so that a flood cannot fill the log.
        if (++forged_ == 1 || forged_ % 1000 == 0) Log::Debug("KService: segment for channel " + std::to_string(word) + " from " + Describe(from) +
                   " instead of " + Describe(channel->RemoteEndPoint()) + " ignored (" + std::to_string(forged_) +
                   " so far)");
        return;
      }
      channel->HandleRecv(datagram, timeNow_);
      return;
    }
  }
}

uint32_t KService::NextConnectionId() {
  // Ids below 1000 would read as control words; skip those and any still in use.
  for (;;) {
    ++IdGenerater;
    if (IdGenerater < 1000) IdGenerater = 1000;
    if (IdGenerater != 1000 && !idChannels.contains(IdGenerater)) return IdGenerater;
  }
}

void KService::HandleAccept(uint32_t requestConn, const udp::endpoint& from) {
  if (!listening_) return;
  // A repeated request (its answer was lost or is still on its way): the same answer again.
  auto known = acceptedBy_.find(PeerKey{from, requestConn});
  if (known != acceptedBy_.end()) {
    auto it = idChannels.find(known->second);
    if (it != idChannels.end() && !it->second->IsDisposed()) it->second->HandleAccept(requestConn);
    return;
  }
  if (pending_ >= settings_.MaxPendingChannels) {
    // One line per second at most while the flood lasts.
    if (!backlogLogged_ || Diff(timeNow_, lastBacklogLog_) >= 1000) {
      backlogLogged_ = true;
      lastBacklogLog_ = timeNow_;
      Log::Warning("KService: " + std::to_string(pending_) + " accepted channels wait for their peers, connect request from " +
                   Describe(from) + " dropped");
    }
    return;
  }
  const uint32_t conn = NextConnectionId();
  auto channel = MakeRef<KChannel>(conn, requestConn, from, this);
  idChannels[conn] = channel;
  acceptedBy_[PeerKey{from, requestConn}] = conn;
  ++pending_;
  channel->HandleAccept(requestConn);
  channel->Schedule(timeNow_ + KChannel::IdleTimeoutMs + 1);
  if (acceptTcs) {
    TaskCompletionSource<AChannel*> tcs = std::move(*acceptTcs);
    acceptTcs.reset();
    tcs.SetResult(channel.get());
    return;
  }
  backlog_.push_back(conn);
}

void KService::OnEstablished(KChannel* channel) {
  (void)channel;
  if (pending_ > 0) --pending_;
}

// ---- the transport interface ----

AChannel* KService::GetChannel(int64_t id) {
  auto it = idChannels.find(id);
  return it == idChannels.end() ? nullptr : it->second.get();
}

Task<AChannel*> KService::AcceptChannel() {
  if (!listening_) throw Exception("service construct must use host and port param");
  while (!backlog_.empty()) {
    const int64_t id = backlog_.front();
    backlog_.pop_front();
    auto it = idChannels.find(id);
    if (it == idChannels.end() || it->second->IsDisposed()) continue;
    TaskCompletionSource<AChannel*> done;
    done.SetResult(it->second.get());
    return done.GetTask();
  }
  acceptTcs.emplace();
  return acceptTcs->GetTask();
}

AChannel* KService::ConnectChannel(const IPEndPoint& ipEndPoint) {
  static thread_local std::mt19937 random{std::random_device{}()};
  // A random id from 1000 up to 2^31 - 1, none in use here (removed channels included).
  uint32_t conn;
  do {
    conn = std::uniform_int_distribution<uint32_t>(1000, 2147483646)(random);
  } while (idChannels.contains(conn));
  auto channel = MakeRef<KChannel>(conn, udp::endpoint(ipEndPoint.Address, ipEndPoint.Port), this);
  idChannels[conn] = channel;
  channel->Connect(timeNow_);
  return channel.get();
}

void KService::Remove(int64_t channelId) {
  auto it = idChannels.find(channelId);
  if (it == idChannels.end() || it->second->removing_) return;
  Ref<KChannel> channel = it->second;
  channel->removing_ = true;
  removedChannels.push_back(channelId);
  channel->Dispose();
}

void KService::Forget(int64_t id) {
  auto it = idChannels.find(id);
  if (it == idChannels.end()) return;
  KChannel* channel = it->second.get();
  Unschedule(channel);
  if (channel->ChannelType() == ChannelType::Accept) {
    acceptedBy_.erase(PeerKey{channel->RemoteEndPoint(), channel->RemoteConn()});
    if (!channel->IsEstablished() && pending_ > 0) --pending_;
  }
  idChannels.erase(it);
}

// ---- update ----

void KService::AddToUpdate(int64_t id) { updateChannels.insert(id); }

void KService::AddToNextTimeUpdate(uint32_t time, int64_t id) {
  auto it = idChannels.find(id);
  if (it != idChannels.end()) ScheduleChannel(it->second.get(), time);
}

void KService::ScheduleChannel(KChannel* channel, uint32_t time) {
  if (channel->heapIndex_ != KChannel::NotScheduled) {
    if (Diff(time, channel->timerAt_) >= 0) return;
    channel->timerAt_ = time;
    SiftUp(channel->heapIndex_);
    return;
  }
  channel->timerAt_ = time;
  channel->heapIndex_ = timerId.size();
  timerId.push_back(channel);
  SiftUp(channel->heapIndex_);
}

void KService::SiftUp(std::size_t index) {
  KChannel* moving = timerId[index];
  while (index > 0) {
    const std::size_t parent = (index - 1) / 2;
    if (Diff(timerId[parent]->timerAt_, moving->timerAt_) <= 0) break;
    timerId[index] = timerId[parent];
    timerId[index]->heapIndex_ = index;
    index = parent;
  }
  timerId[index] = moving;
  moving->heapIndex_ = index;
}

void KService::SiftDown(std::size_t index) {
  KChannel* moving = timerId[index];
  const std::size_t size = timerId.size();
  for (;;) {
    std::size_t child = 2 * index + 1;
    if (child >= size) break;
    if (child + 1 < size && Diff(timerId[child + 1]->timerAt_, timerId[child]->timerAt_) < 0) ++child;
    if (Diff(timerId[child]->timerAt_, moving->timerAt_) >= 0) break;
    timerId[index] = timerId[child];
    timerId[index]->heapIndex_ = index;
    index = child;
  }
  timerId[index] = moving;
  moving->heapIndex_ = index;
}

void KService::Unschedule(KChannel* channel) {
  const std::size_t index = channel->heapIndex_;
  if (index == KChannel::NotScheduled) return;
  channel->heapIndex_ = KChannel::NotScheduled;
  KChannel* last = timerId.back();
  timerId.pop_back();
  if (last == channel) return;
  timerId[index] = last;
  last->heapIndex_ = index;
  SiftUp(index);
  SiftDown(last->heapIndex_);
}

void KService::TimerOut() {
  if (timerId.empty() && updateChannels.empty()) return;
  timeNow_ = static_cast<uint32_t>(TimeHelper::ClientNow());
  while (!timerId.empty() && Diff(timerId.front()->timerAt_, timeNow_) <= 0) {
    KChannel* due = timerId.front();
    Unschedule(due);
    updating_.push_back(due->Id);
  }
}

void KService::Update() {
  Ref<KService> keep(UseCount() > 0 ? this : nullptr);
  BeginBatch();
  updating_.clear();
  TimerOut();
  // Channels scheduled during this pass are updated by the next one.
  updating_.insert(updating_.end(), updateChannels.begin(), updateChannels.end());
  updateChannels.clear();
  const uint64_t pass = ++pass_;
  for (int64_t id : updating_) {
    auto it = idChannels.find(id);
    if (it == idChannels.end() || it->second->IsDisposed() || it->second->updatePass_ == pass) continue;
    Ref<KChannel> channel = it->second;
    channel->updatePass_ = pass;
    try {
      channel->Update(timeNow_);
    } catch (const std::exception& e) {
      Log::Error(e);
    }
    if (IsDisposed()) {
      --batchDepth_;
      return;
    }
  }
  while (!removedChannels.empty()) {
    Forget(removedChannels.front());
    removedChannels.pop_front();
  }
  EndBatch();
}

// ---- sending ----

void KService::SendTo(const udp::endpoint& to, const uint8_t* data, std::size_t size) {
  if (!socket) return;
  if (outbox_ == nullptr) outbox_ = socket->TakeOutbox();
  outbox_->Add(data, size, to);
  if (batchDepth_ == 0) FlushOutbox();
}

void KService::EndBatch() {
  if (--batchDepth_ == 0) FlushOutbox();
}

void KService::FlushOutbox() {
  if (outbox_ == nullptr || outbox_->Empty() || !socket) return;
  socket->Write(outbox_);
  outbox_ = nullptr;
}

}  // namespace OrvModel
