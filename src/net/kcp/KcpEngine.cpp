/*
 * Implements the KCP reliable-delivery protocol over datagrams, without sockets or a clock of its
 * own. Send cuts messages into pooled segments and queues them; Flush numbers them, puts them in
 * flight, resends them and packs them with acknowledgements into datagrams for the output
 * callback. Input takes the peer's datagrams, retires acknowledged segments and orders incoming
 * ones, which Receive joins back into messages. The caller drives it through Update, whose clock
 * value all timers use, and Check tells when to call next. Queues hold pool indices, not segments.
 */
#include "net/kcp/KcpEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace OrvModel {

namespace {

constexpr uint32_t RtoNoDelay = 30;
constexpr uint32_t RtoMin = 100;
constexpr uint32_t RtoMax = 60000;
constexpr uint32_t ThreshMin = 2;
constexpr uint32_t ProbeInit = 7000;
constexpr uint32_t ProbeLimit = 120000;
constexpr uint32_t AskSend = 1;
constexpr uint32_t AskTell = 2;
constexpr uint32_t MaxReceiveWindow = 65535;

// Signed difference of two 32-bit clock readings or sequence numbers: correct across wrap.
inline int32_t Diff(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }

// Values are put together byte by byte, low byte first, so the wire format depends on neither the
// host's byte order nor alignment.
inline uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint8_t* Write32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
  return p + 4;
}
inline uint8_t* Write16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  return p + 2;
}

// Powers of two let a ring use a mask in place of a division: 100 gives 128, and 0 gives 1.
std::size_t RoundUpPow2(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

// ---- IndexRing ----

void KcpEngine::IndexRing::push_back(uint32_t value) {
  if (count_ == slots_.size()) {
    // Grow by doubling and lay the ring out from 0 again.
    std::vector<uint32_t> bigger(slots_.empty() ? 16 : slots_.size() * 2);
    // Unrolls a wrapped ring: with 16 slots and head 10, slot 10 moves to 0 and slot 0 moves to 6.
    // Sizes of 16, 32, 64 and so on keep mask_ valid.
    for (std::size_t i = 0; i < count_; ++i) bigger[i] = slots_[(head_ + i) & mask_];
    slots_ = std::move(bigger);
    head_ = 0;
    mask_ = slots_.size() - 1;
  }
  slots_[(head_ + count_) & mask_] = value;
  ++count_;
}

// The ring must not be empty: nothing is checked here, and count_ would wrap below zero.
uint32_t KcpEngine::IndexRing::pop_front() {
  const uint32_t value = slots_[head_];
  head_ = (head_ + 1) & mask_;
  --count_;
  return value;
}

// ---- construction and settings ----

KcpEngine::KcpEngine(uint32_t conv, OutputCallback output)
    : conv_(conv), receiveConv_(conv), output_(std::move(output)), buffer_(new uint8_t[DefaultMtu]) {
  // The ring must exist before any input, because incoming segments are placed through its mask.
  ResizeReceiveRing(rcvWnd_);
  acks_.reserve(MinReceiveWindow);
}

KcpEngine::~KcpEngine() = default;

int KcpEngine::SetMtu(int mtu) {
  if (mtu < 50 || mtu < Overhead) return -1;
  // Waiting segments were cut to the old mss and might not fit the new buffer, so the size can
  // change only while nothing is queued or in flight.
  if (!sndQueue_.empty() || sndBufCount_ != 0) return -1;
  buffer_.reset(new uint8_t[static_cast<std::size_t>(mtu)]);
  mtu_ = static_cast<uint32_t>(mtu);
  mss_ = mtu_ - Overhead;
  return 0;
}

void KcpEngine::SetNoDelay(int nodelay, int interval, int resend, int nc) {
  // A negative argument leaves its setting as it is, here and for the three below.
  if (nodelay >= 0) {
    nodelay_ = static_cast<uint32_t>(nodelay);
    rxMinRto_ = nodelay != 0 ? RtoNoDelay : RtoMin;
  }
  if (interval >= 0) interval_ = static_cast<uint32_t>(std::clamp(interval, 10, 5000));
  if (resend >= 0) fastResend_ = static_cast<uint32_t>(resend);
  if (nc >= 0) noCwnd_ = nc == 1;
}

void KcpEngine::SetWindowSize(int sendWindow, int receiveWindow) {
  if (sendWindow > 0) sndWnd_ = std::min<uint32_t>(static_cast<uint32_t>(sendWindow), MaxReceiveWindow);
  if (receiveWindow > 0) {
    rcvWnd_ = std::clamp<uint32_t>(static_cast<uint32_t>(receiveWindow), MinReceiveWindow, MaxReceiveWindow);
    ResizeReceiveRing(rcvWnd_);
  }
}

void KcpEngine::SetSequenceNumbers(uint32_t sendNext, uint32_t receiveNext) {
  // Renumbering is ignored once any segment is queued or buffered, since those rely on the current
  // counters.
  if (!sndQueue_.empty() || sndBufCount_ != 0 || rcvBufCount_ != 0 || !rcvQueue_.empty()) return;
  // Slot i of sndBuf_ stands for sndUna_ + i, so leftover empty slots would shift the new numbers.
  sndBuf_.clear();
  sndUna_ = sndNxt_ = sendNext;
  rcvNxt_ = receiveNext;
}

void KcpEngine::ResizeReceiveRing(uint32_t window) {
  const std::size_t capacity = RoundUpPow2(window);
  if (capacity <= rcvBuf_.size()) return;  // never shrinks: stored entries stay addressable
  std::vector<uint32_t> ring(capacity, NoSegment);
  const uint32_t mask = static_cast<uint32_t>(capacity - 1);
  for (uint32_t index : rcvBuf_) {
    // A segment's slot depends on the mask, so each is placed anew: sn 200 sits in slot 72 of 128
    // but in slot 200 of 256.
    if (index != NoSegment) ring[Seg(index).sn & mask] = index;
  }
  rcvBuf_ = std::move(ring);
  rcvMask_ = mask;
}

// ---- segment pool ----

uint32_t KcpEngine::Allocate(uint32_t capacity) {
  // Takes the slot released last, or adds one. Only fastAck and xmit are reset; the other fields
  // keep values from the previous use until the caller sets them.
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(segments_.size());
    segments_.emplace_back();
  }
  Segment& seg = segments_[index];
  if (seg.capacity < capacity) {
    // Grows to the largest payload seen in this slot; reused from then on.
    seg.capacity = std::max(capacity, mss_);
    seg.data.reset(new uint8_t[seg.capacity]);
  }
  seg.fastAck = 0;
  seg.xmit = 0;
  return index;
}

// The payload memory stays with the slot for reuse. An index must be released once only, or two
// segments would later share the slot.
void KcpEngine::Release(uint32_t index) { free_.push_back(index); }

// ---- send and receive ----

int KcpEngine::Send(std::span<const uint8_t> message) {
  const std::size_t size = message.size();
  // An empty message still takes one segment, so the peer receives it as a message of length 0.
  const std::size_t count = size <= mss_ ? 1 : (size + mss_ - 1) / mss_;
  // Checked before anything is queued, so a refused message leaves no fragments behind.
  if (count >= FragmentLimit) return ErrorIncomplete;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t len = static_cast<uint32_t>(std::min<std::size_t>(mss_, size - offset));
    const uint32_t index = Allocate(len);
    Segment& seg = Seg(index);
    if (len > 0) std::memcpy(seg.data.get(), message.data() + offset, len);
    seg.len = len;
    // Counts the fragments still to come: 2500 bytes with an mss of 1000 become 1000, 1000 and 500
    // with frg 2, 1 and 0. The receiver ends a message at 0.
    seg.frg = static_cast<uint8_t>(count - i - 1);
    sndQueue_.push_back(index);
    offset += len;
  }
  return static_cast<int>(size);
}

int KcpEngine::PeekSize() const {
  if (rcvQueue_.empty()) return -1;
  const Segment& head = Seg(rcvQueue_.front());
  if (head.frg == 0) return static_cast<int>(head.len);
  // A head with frg 2 needs three segments in the queue; until then the message is incomplete.
  if (rcvQueue_.size() < static_cast<std::size_t>(head.frg) + 1) return -1;
  int64_t length = 0;
  for (std::size_t i = 0; i < rcvQueue_.size(); ++i) {
    const Segment& seg = Seg(rcvQueue_[i]);
    length += seg.len;
    if (seg.frg == 0) break;
  }
  // Only a peer sending far larger segments than any MTU could get here.
  return static_cast<int>(std::min<int64_t>(length, 0x7FFFFFFF));
}

int KcpEngine::Receive(std::span<uint8_t> buffer) {
  if (rcvQueue_.empty()) return ErrorEmpty;
  const int peek = PeekSize();
  if (peek < 0) return ErrorIncomplete;
  // A buffer that is too small leaves the message queued, so the call can be repeated with a
  // larger one.
  if (static_cast<std::size_t>(peek) > buffer.size()) return ErrorBadCommand;
  // Has to be noted before the pops, which make room and would hide that the window was full.
  const bool recover = rcvQueue_.size() >= rcvWnd_;
  std::size_t at = 0;
  while (!rcvQueue_.empty()) {
    const uint32_t index = rcvQueue_.pop_front();
    const Segment& seg = Seg(index);
    if (seg.len > 0) std::memcpy(buffer.data() + at, seg.data.get(), seg.len);
    at += seg.len;
    const uint8_t frg = seg.frg;
    Release(index);
    if (frg == 0) break;
  }
  // The freed room may let in segments waiting in the ring, so the window test below must come
  // after this.
  MoveToReceiveQueue();
  // The peer saw a full window: tell it there is room again.
  if (recover && rcvQueue_.size() < rcvWnd_) probe_ |= AskTell;
  return static_cast<int>(at);
}

// Moves the unbroken run that starts at rcvNxt_: with 5, 6 and 8 stored and rcvNxt_ 5, it queues 5
// and 6 and stops at 7. A full queue also stops it, leaving the rest in the ring.
void KcpEngine::MoveToReceiveQueue() {
  while (rcvQueue_.size() < rcvWnd_) {
    uint32_t& slot = rcvBuf_[rcvNxt_ & rcvMask_];
    if (slot == NoSegment) break;
    rcvQueue_.push_back(slot);
    slot = NoSegment;
    --rcvBufCount_;
    ++rcvNxt_;
  }
}

// The caller has checked that sn lies within the receive window. The ring is at least that large,
// so two numbers in the window never share a slot.
void KcpEngine::StoreReceived(uint32_t sn, uint8_t frg, std::span<const uint8_t> payload) {
  uint32_t& slot = rcvBuf_[sn & rcvMask_];
  if (slot != NoSegment) return;  // a repeat
  const uint32_t index = Allocate(static_cast<uint32_t>(payload.size()));
  Segment& seg = Seg(index);
  seg.sn = sn;
  seg.frg = frg;
  seg.len = static_cast<uint32_t>(payload.size());
  if (!payload.empty()) std::memcpy(seg.data.get(), payload.data(), payload.size());
  rcvBuf_[sn & rcvMask_] = index;
  ++rcvBufCount_;
}

// ---- input ----

void KcpEngine::UpdateAck(int32_t rtt) {
  // Zero means no sample yet. A first sample of 100 gives an average of 100 and a variation of 50,
  // so with an interval up to 200 the timeout is 300, subject to the clamp. A next sample of 180
  // gives 110 and 57.
  if (rxSrtt_ == 0) {
    rxSrtt_ = rtt;
    rxRttval_ = rtt / 2;
  } else {
    // Wide arithmetic: the peer echoes the timestamp, so a sample may be near 2^31 ms; the
    // averages of values below 2^31 stay below it.
    const int64_t delta = std::abs(static_cast<int64_t>(rtt) - rxSrtt_);
    rxRttval_ = static_cast<int32_t>((3 * static_cast<int64_t>(rxRttval_) + delta) / 4);
    rxSrtt_ = static_cast<int32_t>((7 * static_cast<int64_t>(rxSrtt_) + rtt) / 8);
    // Keeps a very fast link from averaging down to 0, which would read as no sample.
    if (rxSrtt_ < 1) rxSrtt_ = 1;
  }
  const int64_t rto = static_cast<int64_t>(rxSrtt_) + std::max<int64_t>(interval_, 4 * static_cast<int64_t>(rxRttval_));
  rxRto_ = static_cast<uint32_t>(std::clamp<int64_t>(rto, rxMinRto_, RtoMax));
}

void KcpEngine::ShrinkBuffer() {
  // Drops acknowledged slots from the front: if 10 and 11 are empty and 12 is waiting, sndUna_
  // moves to 12.
  while (!sndBuf_.empty() && sndBuf_.front() == NoSegment) {
    sndBuf_.pop_front();
    ++sndUna_;
  }
  if (sndBuf_.empty()) sndUna_ = sndNxt_;
}

void KcpEngine::ParseUna(uint32_t una) {
  // The peer has everything below una. An una beyond what was sent stops at the empty buffer.
  while (!sndBuf_.empty() && Diff(una, sndUna_) > 0) {
    const uint32_t index = sndBuf_.pop_front();
    ++sndUna_;
    if (index != NoSegment) {
      Release(index);
      --sndBufCount_;
    }
  }
}

void KcpEngine::ParseAck(uint32_t sn) {
  // Ignores numbers already retired or not yet sent, which also keeps the slot index below in
  // range.
  if (Diff(sn, sndUna_) < 0 || Diff(sn, sndNxt_) >= 0) return;
  uint32_t& slot = sndBuf_[sn - sndUna_];
  if (slot == NoSegment) return;
  Release(slot);
  // Leaves a hole instead of removing the entry, so later slots still match their sequence
  // numbers; ShrinkBuffer removes holes once they reach the front.
  slot = NoSegment;
  --sndBufCount_;
}

void KcpEngine::ParseFastAck(uint32_t sn, uint32_t ts) {
  if (Diff(sn, sndUna_) < 0 || Diff(sn, sndNxt_) >= 0) return;
  const std::size_t below = sn - sndUna_;
  for (std::size_t i = 0; i < below; ++i) {
    const uint32_t index = sndBuf_[i];
    if (index == NoSegment) continue;
    Segment& seg = Seg(index);
    // Counts a skipped segment only if it was last sent no later than the acknowledged one; a copy
    // resent after that may still be on its way.
    if (Diff(seg.ts, ts) <= 0) ++seg.fastAck;
  }
}

int KcpEngine::Input(std::span<const uint8_t> datagram) {
  const uint32_t prevUna = sndUna_;
  const uint8_t* data = datagram.data();
  std::size_t size = datagram.size();
  if (size < static_cast<std::size_t>(Overhead)) return -1;
  bool sawAck = false;
  uint32_t maxAck = 0;
  uint32_t latestTs = 0;
  // A datagram may carry several segments. When a bad one ends the loop with an error, the effects
  // of those before it remain.
  while (size >= static_cast<std::size_t>(Overhead)) {
    if (Read32(data) != receiveConv_) return -1;
    const uint8_t cmd = data[4];
    const uint8_t frg = data[5];
    const uint16_t wnd = Read16(data + 6);
    const uint32_t ts = Read32(data + 8);
    const uint32_t sn = Read32(data + 12);
    const uint32_t una = Read32(data + 16);
    const uint32_t len = Read32(data + 20);
    data += Overhead;
    size -= Overhead;
    // The length comes from the peer, so it is checked against the bytes left before the payload
    // is used.
    if (size < len) return -2;
    if (cmd < CmdPush || cmd > CmdWindowTell) return -3;
    ++counters_.SegmentsReceived;
    rmtWnd_ = wnd;
    ParseUna(una);
    ShrinkBuffer();
    if (cmd == CmdAck) {
      // The peer echoes the timestamp of our send, so the difference is the round trip; one that
      // lies ahead of our clock gives no sample.
      if (Diff(current_, ts) >= 0) UpdateAck(Diff(current_, ts));
      ParseAck(sn);
      ShrinkBuffer();
      // Remembers the newest acknowledgement, so ParseFastAck runs once per datagram and raises
      // each skipped segment's count by at most one.
      if (!sawAck) {
        sawAck = true;
        maxAck = sn;
        latestTs = ts;
      } else if (Diff(sn, maxAck) > 0 && Diff(ts, latestTs) > 0) {
        maxAck = sn;
        latestTs = ts;
      }
    } else if (cmd == CmdPush) {
      // A segment beyond the window is dropped without an acknowledgement, so the peer will send
      // it again.
      if (Diff(sn, rcvNxt_ + rcvWnd_) < 0) {
        // Segments already received are acknowledged too, since the earlier acknowledgement may
        // have been lost.
        acks_.emplace_back(sn, ts);
        if (Diff(sn, rcvNxt_) >= 0) {
          StoreReceived(sn, frg, std::span<const uint8_t>(data, len));
          MoveToReceiveQueue();
        }
      }
    } else if (cmd == CmdWindowAsk) {
      probe_ |= AskTell;
    }
    data += len;
    size -= len;
  }
  if (sawAck) ParseFastAck(maxAck, latestTs);
  // The congestion window grows only when the oldest unacknowledged number has advanced, and at
  // most once per call.
  if (Diff(sndUna_, prevUna) > 0 && cwnd_ < rmtWnd_) {
    const uint32_t mss = mss_;
    if (cwnd_ < ssthresh_) {
      ++cwnd_;
      incr_ += mss;
    } else {
      if (incr_ < mss) incr_ = mss;
      // Growth past the threshold is gradual: with an mss of 1000 and incr_ at 4000 this adds 250
      // + 62 bytes, and cwnd_ rises only once incr_ covers another full segment.
      incr_ += (mss * mss) / incr_ + (mss / 16);
      if ((cwnd_ + 1) * mss <= incr_) cwnd_ = (incr_ + mss - 1) / mss;
    }
    if (cwnd_ > rmtWnd_) {
      cwnd_ = rmtWnd_;
      incr_ = rmtWnd_ * mss;
    }
  }
  return 0;
}

// ---- output ----

uint16_t KcpEngine::WindowUnused() const {
  return rcvQueue_.size() < rcvWnd_ ? static_cast<uint16_t>(rcvWnd_ - rcvQueue_.size()) : 0;
}

// Writes the 24 header bytes in the order that Input reads them. Each header also carries rcvNxt_,
// so any segment confirms everything received before it.
uint8_t* KcpEngine::Encode(uint8_t* at, uint8_t cmd, uint8_t frg, uint16_t wnd, uint32_t ts, uint32_t sn, uint32_t len) {
  at = Write32(at, conv_);
  *at++ = cmd;
  *at++ = frg;
  at = Write16(at, wnd);
  at = Write32(at, ts);
  at = Write32(at, sn);
  at = Write32(at, rcvNxt_);
  return Write32(at, len);
}

void KcpEngine::Emit(uint8_t* end) {
  const int size = static_cast<int>(end - buffer_.get());
  if (size <= 0) return;
  ++counters_.DatagramsSent;
  // The callback gets the engine's own buffer, which the next segments overwrite, so it must send
  // or copy the bytes before it returns.
  output_(buffer_.get(), size);
}

uint8_t* KcpEngine::Reserve(uint8_t* at, int need) {
  // With an mtu of 1400 and 1390 bytes filled, a 24-byte header does not fit: the datagram goes
  // out and writing restarts at the front.
  if (at - buffer_.get() + need > static_cast<std::ptrdiff_t>(mtu_)) {
    Emit(at);
    return buffer_.get();
  }
  return at;
}

bool KcpEngine::Update(uint32_t now) {
  current_ = now;
  if (!updated_) {
    updated_ = true;
    tsFlush_ = current_;
  }
  int32_t slap = Diff(current_, tsFlush_);
  // A clock jump of ten seconds or more in either direction restarts the schedule instead of
  // catching up or stalling.
  if (slap >= 10000 || slap < -10000) {
    tsFlush_ = current_;
    slap = 0;
  }
  if (slap >= 0) {
    tsFlush_ += interval_;
    // With an interval of 100 and a flush due at 1000, a call at 1030 sets the next to 1100; a
    // call at 1250 has missed that and sets 1350.
    if (Diff(current_, tsFlush_) >= 0) tsFlush_ = current_ + interval_;
    Flush();
    return true;
  }
  return false;
}

void KcpEngine::Flush() {
  // Before the first Update there is no clock value to stamp segments with.
  if (!updated_) return;
  const uint16_t wnd = WindowUnused();
  uint8_t* at = buffer_.get();

  // 1. Acknowledgements, in arrival order.
  for (const auto& [sn, ts] : acks_) {
    at = Reserve(at, Overhead);
    at = Encode(at, CmdAck, 0, wnd, ts, sn, 0);
    ++counters_.AcksSent;
  }
  acks_.clear();

  // 2. Window probe while the peer's window is closed.
  if (rmtWnd_ == 0) {
    // The first pass only starts the timer. Later waits grow by half, 7000, 10500, 15750 and so on
    // up to ProbeLimit, and an ask goes out each time one ends.
    if (probeWait_ == 0) {
      probeWait_ = ProbeInit;
      tsProbe_ = current_ + probeWait_;
    } else if (Diff(current_, tsProbe_) >= 0) {
      if (probeWait_ < ProbeInit) probeWait_ = ProbeInit;
      probeWait_ += probeWait_ / 2;
      if (probeWait_ > ProbeLimit) probeWait_ = ProbeLimit;
      tsProbe_ = current_ + probeWait_;
      probe_ |= AskSend;
    }
  } else {
    tsProbe_ = 0;
    probeWait_ = 0;
  }

  // 3. Window ask and tell.
  if (probe_ & AskSend) {
    at = Reserve(at, Overhead);
    at = Encode(at, CmdWindowAsk, 0, wnd, 0, 0, 0);
  }
  if (probe_ & AskTell) {
    at = Reserve(at, Overhead);
    at = Encode(at, CmdWindowTell, 0, wnd, 0, 0, 0);
  }
  probe_ = 0;

  // 4. The effective window.
  uint32_t window = std::min(sndWnd_, rmtWnd_);
  if (!noCwnd_) window = std::min(cwnd_, window);

  // 5. New segments into flight.
  while (Diff(sndNxt_, sndUna_ + window) < 0 && !sndQueue_.empty()) {
    const uint32_t index = sndQueue_.pop_front();
    Segment& seg = Seg(index);
    seg.cmd = CmdPush;
    seg.ts = current_;
    // Numbers are given here and not in Send, so sndBuf_ stays in unbroken ascending order, which
    // its slot arithmetic relies on.
    seg.sn = sndNxt_++;
    seg.resendTs = current_;
    seg.rto = rxRto_;
    seg.fastAck = 0;
    seg.xmit = 0;
    sndBuf_.push_back(index);
    ++sndBufCount_;
  }
  if (sndBuf_.empty()) sndUna_ = sndNxt_;

  // 6, 7. First sends, timeouts and fast resends, by ascending sn.
  const uint32_t resent = fastResend_ > 0 ? fastResend_ : 0xFFFFFFFFu;
  // Without nodelay the first timeout gets an extra eighth: at an rxRto_ of 200 the segment is
  // resent after 225.
  const uint32_t rtoMin = nodelay_ == 0 ? (rxRto_ >> 3) : 0;
  bool lost = false;
  bool change = false;
  const std::size_t inFlight = sndBuf_.size();
  for (std::size_t i = 0; i < inFlight; ++i) {
    const uint32_t index = sndBuf_[i];
    if (index == NoSegment) continue;
    Segment& seg = Seg(index);
    bool send = false;
    if (seg.xmit == 0) {
      send = true;
      seg.xmit = 1;
      seg.rto = rxRto_;
      seg.resendTs = current_ + seg.rto + rtoMin;
    } else if (Diff(current_, seg.resendTs) >= 0) {
      send = true;
      ++seg.xmit;
      ++counters_.Retransmissions;
      // Backoff after a timeout, with rto and rxRto_ both 200: mode 0 doubles to 400 and then 800,
      // mode 1 gives 300 and then 450, and higher modes add a steady 100.
      if (nodelay_ == 0) {
        seg.rto += std::max(seg.rto, rxRto_);
      } else if (nodelay_ == 1) {
        seg.rto += seg.rto / 2;
      } else {
        seg.rto += rxRto_ / 2;
      }
      seg.resendTs = current_ + seg.rto;
      lost = true;
    } else if (seg.fastAck >= resent && seg.xmit <= fastLimit_) {
      send = true;
      ++seg.xmit;
      seg.fastAck = 0;
      seg.resendTs = current_ + seg.rto;
      ++counters_.FastRetransmissions;
      change = true;
    }
    if (!send) continue;
    // Stamped on each transmission, so the echoed time measures the latest copy.
    seg.ts = current_;
    at = Reserve(at, Overhead + static_cast<int>(seg.len));
    at = Encode(at, CmdPush, seg.frg, wnd, seg.ts, seg.sn, seg.len);
    if (seg.len > 0) {
      std::memcpy(at, seg.data.get(), seg.len);
      at += seg.len;
    }
    ++counters_.SegmentsSent;
    // Only raises a flag; the segment goes on being resent.
    if (seg.xmit >= DeadLink) deadLink_ = true;
  }

  // 8. What is left.
  Emit(at);

  // 9. Congestion state.
  if (change) {
    // Fast resend means a milder cut: 20 in flight and a resend setting of 2 give a threshold of
    // 10 and a window of 12.
    const uint32_t flight = sndNxt_ - sndUna_;
    ssthresh_ = std::max(flight / 2, ThreshMin);
    cwnd_ = ssthresh_ + resent;
    incr_ = cwnd_ * mss_;
  }
  // Comes after the fast-resend case so that a timeout, the stronger sign of loss, has the last
  // word.
  if (lost) {
    ssthresh_ = std::max(window / 2, ThreshMin);
    cwnd_ = 1;
    incr_ = mss_;
  }
  // Input can cap cwnd_ to a peer window of 0; at least 1 is needed to start sending again.
  if (cwnd_ < 1) {
    cwnd_ = 1;
    incr_ = mss_;
  }
}

uint32_t KcpEngine::Check(uint32_t now) const {
  if (!updated_) return now;
  uint32_t tsFlush = tsFlush_;
  if (Diff(now, tsFlush) >= 10000 || Diff(now, tsFlush) < -10000) tsFlush = now;
  // Messages still in sndQueue_ do not shorten the wait, since they enter flight only at a flush.
  if (Diff(now, tsFlush) >= 0) return now;
  const int32_t tmFlush = Diff(tsFlush, now);
  int32_t tmPacket = 0x7FFFFFFF;
  for (std::size_t i = 0; i < sndBuf_.size(); ++i) {
    const uint32_t index = sndBuf_[i];
    if (index == NoSegment) continue;
    const int32_t diff = Diff(Seg(index).resendTs, now);
    if (diff <= 0) return now;
    tmPacket = std::min(tmPacket, diff);
  }
  // The nearer event wins: a flush due in 40 and a resend due in 25 give now + 25. The wait is
  // never longer than one interval.
  int32_t minimal = std::min(tmPacket, tmFlush);
  if (minimal >= static_cast<int32_t>(interval_)) minimal = static_cast<int32_t>(interval_);
  return now + static_cast<uint32_t>(minimal);
}

bool KcpEngine::IsIdle() const {
  // A closed peer window counts as busy even with nothing to send, because the probe timer still
  // needs updates.
  return acks_.empty() && probe_ == 0 && sndQueue_.empty() && sndBufCount_ == 0 && rmtWnd_ != 0;
}

// Counts segments, not messages, both those waiting and those in flight but unacknowledged.
int KcpEngine::WaitSendCount() const { return static_cast<int>(sndBufCount_ + sndQueue_.size()); }

}  // namespace OrvModel
