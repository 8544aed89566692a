#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace OrvModel {

// One end of a KCP conversation: reliable, ordered delivery of messages over datagrams (the
// published KCP protocol, wire-compatible with its other implementations). The engine owns no
// socket and no clock: the caller feeds received datagrams to Input, drives Update with a
// millisecond clock, and receives the datagrams to send through the output callback. Queues are
// rings of pooled segments, so a steady stream allocates nothing. Single-threaded.
class KcpEngine {
 public:
  // Receives one datagram to send: `size` bytes at `data`, valid only during the call.
  using OutputCallback = std::function<void(const uint8_t* data, int size)>;

  // Per-segment header size.
  static constexpr int Overhead = 24;
  // Segment commands.
  static constexpr uint8_t CmdPush = 81;
  static constexpr uint8_t CmdAck = 82;
  static constexpr uint8_t CmdWindowAsk = 83;
  static constexpr uint8_t CmdWindowTell = 84;
  // A message needs fewer fragments than this.
  static constexpr int FragmentLimit = 128;
  // The smallest receive window (also the default).
  static constexpr uint32_t MinReceiveWindow = 128;
  // Default send window, MTU and flush interval.
  static constexpr uint32_t DefaultSendWindow = 32;
  static constexpr int DefaultMtu = 1400;
  static constexpr uint32_t DefaultInterval = 100;
  // A segment sent this many times sets the dead-link flag.
  static constexpr uint32_t DeadLink = 20;

  // Results of Send, Input and Receive (0 or a byte count on success).
  static constexpr int ErrorEmpty = -1;       // Receive / PeekSize: nothing queued; Input: short datagram or foreign conversation
  static constexpr int ErrorIncomplete = -2;  // Receive: fragments missing; Input: truncated payload; Send: too many fragments
  static constexpr int ErrorBadCommand = -3;  // Input: unknown command; Receive: buffer too small

  // What the engine did, for benchmarks and diagnostics.
  struct Counters {
    uint64_t SegmentsSent = 0;         // data segments put on the wire (first sends and resends)
    uint64_t Retransmissions = 0;      // resends after a timeout
    uint64_t FastRetransmissions = 0;  // resends after skipped acknowledgements
    uint64_t AcksSent = 0;
    uint64_t DatagramsSent = 0;
    uint64_t SegmentsReceived = 0;  // segments accepted by Input
  };

  // An engine for conversation `conv` (put on every segment it sends and expected on every
  // segment it receives) writing datagrams through `output`.
  KcpEngine(uint32_t conv, OutputCallback output);
  ~KcpEngine();
  KcpEngine(const KcpEngine&) = delete;
  KcpEngine& operator=(const KcpEngine&) = delete;

  // The conversation id expected on received segments, when it differs from the one sent.
  void SetReceiveConversation(uint32_t conv) { receiveConv_ = conv; }
  uint32_t Conversation() const { return conv_; }
  // Starts the sequence numbers of both directions elsewhere than 0 (both ends must agree); only
  // before any traffic. For tests of the 32-bit wrap.
  void SetSequenceNumbers(uint32_t sendNext, uint32_t receiveNext);

  // Sets the MTU (datagram size; segments carry MTU - 24 data bytes). Below 50, or after data has
  // been queued: refused with -1; 0 on success.
  int SetMtu(int mtu);
  // No-delay settings; each applies when >= 0: nodelay != 0 (minimum RTO 30 ms, gentler backoff),
  // the flush interval (clamped to 10..5000 ms), fast resend after `resend` skipped
  // acknowledgements (0: off), nc = 1 turns the congestion window off.
  void SetNoDelay(int nodelay, int interval, int resend, int nc);
  // Window sizes in segments; each applies when > 0. The receive window is at least 128 (the
  // fragment limit) and at most 65535 (it is advertised in 16 bits).
  void SetWindowSize(int sendWindow, int receiveWindow);

  // Queues one message; returns its size, or ErrorIncomplete when it needs 128 fragments or more
  // (nothing is queued then), or -1 for a negative size.
  int Send(std::span<const uint8_t> message);
  // Feeds one received datagram; 0 when every segment was taken, or an error (segments before the
  // faulty one stay applied).
  int Input(std::span<const uint8_t> datagram);
  // Size of the next complete message, or -1 when there is none.
  int PeekSize() const;
  // Takes the next complete message into `buffer`; its size, or ErrorEmpty, ErrorIncomplete or
  // ErrorBadCommand (buffer too small; the message stays queued).
  int Receive(std::span<uint8_t> buffer);

  // Drives the timers with the current time (milliseconds, any 32-bit origin; wraps): flushes
  // when the interval has passed. True when it flushed.
  bool Update(uint32_t now);
  // Sends what is due now (acknowledgements, window probes, new and timed-out data) without
  // waiting for the interval; wire-compatible, it cuts latency. Uses the time of the last Update.
  void Flush();
  // When Update is next needed (never later than now + interval). After Input or Send, update
  // again soon: Check ignores pending acknowledgements and the send queue.
  uint32_t Check(uint32_t now) const;
  // Nothing to send, acknowledge or probe, and nothing in flight: an Update would do nothing until
  // the next Input or Send.
  bool IsIdle() const;

  // Data or a window probe waits to go out (acknowledgements alone do not count).
  bool HasPendingData() const { return !sndQueue_.empty() || probe_ != 0; }
  // Messages' segments queued or in flight, not yet acknowledged.
  int WaitSendCount() const;
  // A segment has been sent DeadLink times (the engine goes on resending).
  bool IsDeadLink() const { return deadLink_; }
  const Counters& Stats() const { return counters_; }

  // Current state, for tests.
  uint32_t Mss() const { return mss_; }
  uint32_t Rto() const { return rxRto_; }
  uint32_t SendWindow() const { return sndWnd_; }
  uint32_t ReceiveWindow() const { return rcvWnd_; }
  uint32_t RemoteWindow() const { return rmtWnd_; }
  uint32_t Interval() const { return interval_; }
  uint32_t SendUna() const { return sndUna_; }
  uint32_t SendNext() const { return sndNxt_; }
  uint32_t ReceiveNext() const { return rcvNxt_; }

 private:
  struct Segment {
    uint8_t cmd = 0;
    uint8_t frg = 0;
    uint32_t ts = 0;
    uint32_t sn = 0;
    uint32_t len = 0;
    uint32_t resendTs = 0;
    uint32_t rto = 0;
    uint32_t fastAck = 0;
    uint32_t xmit = 0;
    uint32_t capacity = 0;
    std::unique_ptr<uint8_t[]> data;
  };
  static constexpr uint32_t NoSegment = 0xFFFFFFFFu;

  // A growable ring of segment indices (first-in first-out, indexable from the front).
  class IndexRing {
   public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    uint32_t& operator[](std::size_t i) { return slots_[(head_ + i) & mask_]; }
    uint32_t operator[](std::size_t i) const { return slots_[(head_ + i) & mask_]; }
    uint32_t front() const { return slots_[head_]; }
    uint32_t back() const { return slots_[(head_ + count_ - 1) & mask_]; }
    void push_back(uint32_t value);
    uint32_t pop_front();
    void clear() { head_ = count_ = 0; }

   private:
    std::vector<uint32_t> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::size_t mask_ = 0;
  };

  uint32_t Allocate(uint32_t capacity);
  void Release(uint32_t index);
  Segment& Seg(uint32_t index) { return segments_[index]; }
  const Segment& Seg(uint32_t index) const { return segments_[index]; }

  void UpdateAck(int32_t rtt);
  void ParseUna(uint32_t una);
  void ParseAck(uint32_t sn);
  void ParseFastAck(uint32_t sn, uint32_t ts);
  void ShrinkBuffer();
  void StoreReceived(uint32_t sn, uint8_t frg, std::span<const uint8_t> payload);
  void MoveToReceiveQueue();
  void ResizeReceiveRing(uint32_t window);
  uint16_t WindowUnused() const;
  uint8_t* Encode(uint8_t* at, uint8_t cmd, uint8_t frg, uint16_t wnd, uint32_t ts, uint32_t sn, uint32_t len);
  // Makes room for `need` bytes in the output buffer, emitting it first when it would overflow.
  uint8_t* Reserve(uint8_t* at, int need);
  void Emit(uint8_t* end);

  uint32_t conv_;
  uint32_t receiveConv_;
  OutputCallback output_;
  uint32_t mtu_ = DefaultMtu;
  uint32_t mss_ = DefaultMtu - Overhead;
  uint32_t sndUna_ = 0, sndNxt_ = 0, rcvNxt_ = 0;
  uint32_t ssthresh_ = 2;
  int32_t rxRttval_ = 0, rxSrtt_ = 0;
  uint32_t rxRto_ = 200, rxMinRto_ = 100;
  uint32_t sndWnd_ = DefaultSendWindow, rcvWnd_ = MinReceiveWindow, rmtWnd_ = MinReceiveWindow, cwnd_ = 0;
  uint32_t incr_ = 0;
  uint32_t probe_ = 0;
  uint32_t current_ = 0, interval_ = DefaultInterval, tsFlush_ = DefaultInterval;
  uint32_t nodelay_ = 0;
  bool updated_ = false;
  uint32_t tsProbe_ = 0, probeWait_ = 0;
  uint32_t fastResend_ = 0;
  uint32_t fastLimit_ = 5;
  bool noCwnd_ = false;
  bool deadLink_ = false;

  std::vector<Segment> segments_;  // segment pool; indices are stable
  std::vector<uint32_t> free_;     // unused pool entries
  IndexRing sndQueue_;             // messages cut into segments, not yet sent
  IndexRing sndBuf_;               // in flight, sn = sndUna_ + position; acknowledged ones are holes
  uint32_t sndBufCount_ = 0;       // segments in sndBuf_ that are not holes
  std::vector<uint32_t> rcvBuf_;   // out of order, by sn & rcvMask_ (NoSegment: empty)
  uint32_t rcvMask_ = 0;
  uint32_t rcvBufCount_ = 0;
  IndexRing rcvQueue_;             // in order, for the application
  std::vector<std::pair<uint32_t, uint32_t>> acks_;  // (sn, ts) to acknowledge at the next flush
  std::unique_ptr<uint8_t[]> buffer_;                // output datagram being assembled
  Counters counters_;
};

}  // namespace OrvModel
