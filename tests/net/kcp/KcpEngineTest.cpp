#include "net/kcp/KcpEngine.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <vector>

namespace {

using OrvModel::KcpEngine;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kConv = 0x01020304;

Bytes Pattern(std::size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed * 131 + i * 7);
  return bytes;
}

void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One segment as the wire carries it.
Bytes Segment(uint8_t cmd, uint8_t frg, uint16_t wnd, uint32_t ts, uint32_t sn, uint32_t una, const Bytes& data = {},
              uint32_t conv = kConv) {
  Bytes out;
  Put32(out, conv);
  out.push_back(cmd);
  out.push_back(frg);
  out.push_back(static_cast<uint8_t>(wnd));
  out.push_back(static_cast<uint8_t>(wnd >> 8));
  Put32(out, ts);
  Put32(out, sn);
  Put32(out, una);
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// An engine whose datagrams are recorded with the time they were sent.
struct Recorded {
  explicit Recorded(uint32_t conv = kConv)
      : engine(conv, [this](const uint8_t* d, int n) { sent.push_back({now, Bytes(d, d + n)}); }) {}
  struct Datagram {
    uint32_t at;
    Bytes bytes;
  };
  uint32_t now = 0;
  std::vector<Datagram> sent;
  KcpEngine engine;
};

// Two engines joined by in-memory links that can drop, duplicate and reorder datagrams.
class Link {
 public:
  explicit Link(uint32_t start = 1000, int mtu = 512)
      : now(start),
        a(kConv, [this](const uint8_t* d, int n) { toB.emplace_back(d, d + n); }),
        b(kConv, [this](const uint8_t* d, int n) { toA.emplace_back(d, d + n); }) {
    for (KcpEngine* e : {&a, &b}) {
      e->SetMtu(mtu);
      e->SetNoDelay(1, 10, 2, 1);
    }
  }

  // Advances the clock, updates both ends, then delivers what is in flight.
  void Step(uint32_t ms = 1) {
    now += ms;
    a.Update(now);
    b.Update(now);
    Deliver(toB, b);
    Deliver(toA, a);
    Drain(a, atA);
    if (readB) Drain(b, atB);
  }
  // Steps until `done` or the step budget is used; false on timeout.
  bool RunUntil(const std::function<bool()>& done, int steps = 200000) {
    for (int i = 0; i < steps && !done(); ++i) Step();
    return done();
  }

  uint32_t now;
  KcpEngine a;
  KcpEngine b;
  std::vector<Bytes> atA;
  std::vector<Bytes> atB;
  double loss = 0.0;
  double duplicate = 0.0;
  bool reorder = false;
  bool readB = true;  // b's application reads what arrives
  std::mt19937 random{12345};

 private:
  void Deliver(std::deque<Bytes>& queue, KcpEngine& to) {
    std::uniform_real_distribution<double> roll(0.0, 1.0);
    if (reorder && queue.size() > 1) std::shuffle(queue.begin(), queue.end(), random);
    while (!queue.empty()) {
      Bytes datagram = std::move(queue.front());
      queue.pop_front();
      if (roll(random) < loss) continue;
      EXPECT_EQ(to.Input(datagram), 0);
      if (roll(random) < duplicate) to.Input(datagram);
    }
  }
  static void Drain(KcpEngine& engine, std::vector<Bytes>& into) {
    for (;;) {
      const int size = engine.PeekSize();
      if (size < 0) return;
      Bytes message(static_cast<std::size_t>(size));
      ASSERT_EQ(engine.Receive(message), size);
      into.push_back(std::move(message));
    }
  }

  std::deque<Bytes> toA;
  std::deque<Bytes> toB;
};

TEST(KcpEngineTest, EveryCommandHasItsExactHeader) {
  Recorded r;
  r.engine.SetNoDelay(1, 10, 0, 1);

  // PUSH: conv, 81, frg 0, wnd 128, ts, sn 0, una 0, len 3, data.
  ASSERT_EQ(r.engine.Send(Bytes{'a', 'b', 'c'}), 3);
  r.now = 1000;
  r.engine.Update(r.now);
  ASSERT_EQ(r.sent.size(), 1u);
  EXPECT_EQ(r.sent[0].bytes, Segment(81, 0, 128, 1000, 0, 0, {'a', 'b', 'c'}));

  // ACK: echoes the ts of the PUSH; una is the next expected sn; wnd counts the unread message.
  ASSERT_EQ(r.engine.Input(Segment(81, 0, 128, 777, 0, 1, {'x'})), 0);
  EXPECT_EQ(r.engine.WaitSendCount(), 0);  // the una of the peer's segment acknowledged ours
  r.sent.clear();
  r.now = 1010;
  r.engine.Update(r.now);
  ASSERT_EQ(r.sent.size(), 1u);
  EXPECT_EQ(r.sent[0].bytes, Segment(82, 0, 127, 777, 0, 1));

  // WINS answers a WASK at the next flush.
  ASSERT_EQ(r.engine.Input(Segment(83, 0, 128, 0, 0, 1)), 0);
  r.sent.clear();
  r.now = 1020;
  r.engine.Update(r.now);
  ASSERT_EQ(r.sent.size(), 1u);
  EXPECT_EQ(r.sent[0].bytes, Segment(84, 0, 127, 0, 0, 1));

  // WASK: the peer's window closes; the first probe goes out 7000 ms after the first flush that
  // sees it closed, the next one 10500 ms after that.
  ASSERT_EQ(r.engine.Input(Segment(84, 0, 0, 0, 0, 1)), 0);
  std::vector<uint32_t> probes;
  for (uint32_t t = 1030; t <= 1030 + 20000; t += 10) {
    r.sent.clear();
    r.engine.Update(t);
    for (auto& d : r.sent) {
      if (d.bytes.size() == 24 && d.bytes[4] == 83) {
        EXPECT_EQ(d.bytes, Segment(83, 0, 127, 0, 0, 1));
        probes.push_back(t);
      }
    }
  }
  EXPECT_EQ(probes, (std::vector<uint32_t>{1030 + 7000, 1030 + 7000 + 10500}));
}

TEST(KcpEngineTest, MessagesAreCutIntoFragmentsUpToTheLimit) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{488}, std::size_t{489}, std::size_t{60000},
                           std::size_t{127 * 488}}) {
    SCOPED_TRACE(size);
    Link link;
    const Bytes message = Pattern(size, 3);
    ASSERT_EQ(link.a.Send(message), static_cast<int>(size));
    const std::size_t fragments = size <= 488 ? 1 : (size + 487) / 488;
    EXPECT_EQ(link.a.WaitSendCount(), static_cast<int>(fragments));
    ASSERT_TRUE(link.RunUntil([&] { return !link.atB.empty(); }));
    ASSERT_EQ(link.atB.size(), 1u);
    EXPECT_EQ(link.atB[0], message);
  }
  // 128 fragments is one too many: refused, nothing queued.
  Link link;
  EXPECT_EQ(link.a.Send(Pattern(127 * 488 + 1, 0)), KcpEngine::ErrorIncomplete);
  EXPECT_EQ(link.a.WaitSendCount(), 0);
}

TEST(KcpEngineTest, TheReceiveWindowIsNeverBelowTheFragmentLimit) {
  Recorded r;
  r.engine.SetWindowSize(32, 32);
  EXPECT_EQ(r.engine.SendWindow(), 32u);
  EXPECT_EQ(r.engine.ReceiveWindow(), 128u);
  r.engine.SetWindowSize(0, 1 << 20);  // beyond what 16 bits can advertise
  EXPECT_EQ(r.engine.ReceiveWindow(), 65535u);
  EXPECT_EQ(r.engine.SendWindow(), 32u);
}

TEST(KcpEngineTest, AcksRemoveSegmentsAndUnaRemovesEverythingBelowIt) {
  Recorded r;
  r.engine.SetNoDelay(1, 10, 0, 1);
  for (int i = 0; i < 3; ++i) r.engine.Send(Bytes{static_cast<uint8_t>(i)});
  r.engine.Update(1000);
  EXPECT_EQ(r.engine.WaitSendCount(), 3);
  // An ACK for sn 1 alone leaves una at 0.
  ASSERT_EQ(r.engine.Input(Segment(82, 0, 128, 1000, 1, 0)), 0);
  EXPECT_EQ(r.engine.WaitSendCount(), 2);
  EXPECT_EQ(r.engine.SendUna(), 0u);
  // An ACK for sn 0 moves una past the hole left by sn 1.
  ASSERT_EQ(r.engine.Input(Segment(82, 0, 128, 1000, 0, 0)), 0);
  EXPECT_EQ(r.engine.SendUna(), 2u);
  // Any segment's una acknowledges the rest cumulatively.
  ASSERT_EQ(r.engine.Input(Segment(84, 0, 128, 0, 0, 3)), 0);
  EXPECT_EQ(r.engine.WaitSendCount(), 0);
  EXPECT_EQ(r.engine.SendUna(), 3u);
  // A una beyond what was sent cannot move past snd_nxt.
  ASSERT_EQ(r.engine.Input(Segment(84, 0, 128, 0, 0, 1000)), 0);
  EXPECT_EQ(r.engine.SendUna(), 3u);
  EXPECT_EQ(r.engine.SendNext(), 3u);
}

// Retransmission times of one unanswered segment, per no-delay mode and across the clock's wrap.
TEST(KcpEngineTest, RetransmissionTimeoutGrowsPerNoDelayMode) {
  struct Case {
    int nodelay;
    uint32_t start;
    std::vector<uint32_t> gaps;
  };
  for (const Case& c : {Case{0, 1000, {230, 400, 800}}, Case{1, 1000, {200, 300, 450}}, Case{2, 1000, {200, 300, 400}},
                        Case{1, 0xFFFFFF00u, {200, 300, 450}}}) {
    SCOPED_TRACE(testing::Message() << "nodelay " << c.nodelay << " start " << c.start);
    Recorded r;
    r.engine.SetNoDelay(c.nodelay, 10, 0, 1);
    r.engine.Send(Bytes{1});
    for (uint32_t t = 0; t <= 3000; ++t) {
      r.now = c.start + t;
      r.engine.Update(r.now);
    }
    ASSERT_GE(r.sent.size(), c.gaps.size() + 1);
    for (std::size_t i = 0; i < c.gaps.size(); ++i) {
      EXPECT_EQ(static_cast<uint32_t>(r.sent[i + 1].at - r.sent[i].at), c.gaps[i]) << "gap " << i;
    }
    EXPECT_EQ(r.engine.Stats().Retransmissions, r.sent.size() - 1);
  }
}

TEST(KcpEngineTest, SmoothedRoundTripSetsTheTimeout) {
  Recorded r;
  r.engine.SetNoDelay(1, 10, 0, 1);
  r.engine.Send(Bytes{1});
  r.engine.Update(1000);
  // First sample 40 ms: srtt 40, rttval 20, rto = 40 + max(10, 80) = 120.
  r.engine.Update(1040);
  ASSERT_EQ(r.engine.Input(Segment(82, 0, 128, 1000, 0, 1)), 0);
  EXPECT_EQ(r.engine.Rto(), 120u);
  // A sample of 1 ms: rttval = (3*20 + 39)/4 = 24, srtt = (280 + 1)/8 = 35, rto = 35 + 96 = 131.
  r.engine.Send(Bytes{2});
  r.engine.Update(1050);
  r.engine.Update(1051);
  ASSERT_EQ(r.engine.Input(Segment(82, 0, 128, 1050, 1, 2)), 0);
  EXPECT_EQ(r.engine.Rto(), 131u);
}

TEST(KcpEngineTest, AcksEchoingTimestampsFarInThePastKeepTheTimeoutInItsBounds) {
  Recorded r;
  r.engine.SetNoDelay(1, 10, 0, 1);
  // The peer echoes any timestamp it likes: samples near 2^31 ms must not overflow the averages.
  const uint32_t now = 0x80000000u;
  r.engine.Send(Bytes{1});
  r.engine.Update(now);
  ASSERT_EQ(r.engine.Input(Segment(82, 0, 128, 1, 0, 1)), 0);
  r.engine.Send(Bytes{2});
  r.engine.Update(now + 10);
  ASSERT_EQ(r.engine.Input(Segment(82, 0, 128, 20, 1, 2)), 0);
  EXPECT_EQ(r.engine.Rto(), 60000u);
}

TEST(KcpEngineTest, SkippedAcknowledgementsTriggerAFastRetransmit) {
  Recorded r;
  r.engine.SetMtu(512);
  r.engine.SetNoDelay(1, 10, 2, 1);
  // Three full segments, one datagram each; sn 0 is "lost".
  for (int i = 0; i < 3; ++i) r.engine.Send(Pattern(488, static_cast<uint32_t>(i)));
  r.now = 1000;
  r.engine.Update(r.now);
  ASSERT_EQ(r.sent.size(), 3u);
  // The peer acknowledges sn 1 and 2 (one skip of sn 0).
  Bytes acks = Segment(82, 0, 128, 1000, 1, 0);
  Bytes second = Segment(82, 0, 128, 1000, 2, 0);
  acks.insert(acks.end(), second.begin(), second.end());
  r.now = 1010;
  r.engine.Update(r.now);
  ASSERT_EQ(r.engine.Input(acks), 0);
  // A further segment, acknowledged later: the second skip.
  r.engine.Send(Pattern(488, 3));
  r.now = 1020;
  r.engine.Update(r.now);
  EXPECT_EQ(r.engine.Stats().FastRetransmissions, 0u);
  ASSERT_EQ(r.engine.Input(Segment(82, 0, 128, 1020, 3, 0)), 0);
  r.sent.clear();
  r.now = 1030;
  r.engine.Update(r.now);
  EXPECT_EQ(r.engine.Stats().FastRetransmissions, 1u);
  EXPECT_EQ(r.engine.Stats().Retransmissions, 0u);  // long before the 200 ms timeout
  ASSERT_EQ(r.sent.size(), 1u);
  EXPECT_EQ(r.sent[0].bytes[4], 81);
  EXPECT_EQ(r.sent[0].bytes[12], 0);  // sn 0 again
}

TEST(KcpEngineTest, AReceiverThatStopsReadingClosesTheWindowAndReopensIt) {
  Link link;
  link.readB = false;
  std::vector<Bytes> sent;
  for (int i = 0; i < 200; ++i) {
    sent.push_back(Pattern(100, static_cast<uint32_t>(i)));
    link.a.Send(sent.back());
  }
  for (int i = 0; i < 2000; ++i) link.Step();
  // b holds a full window of 128 unread messages; a waits with the rest.
  EXPECT_EQ(link.a.RemoteWindow(), 0u);
  EXPECT_EQ(link.a.WaitSendCount(), 200 - 128);
  link.readB = true;
  ASSERT_TRUE(link.RunUntil([&] { return link.atB.size() == sent.size(); }));
  EXPECT_EQ(link.atB, sent);
}

TEST(KcpEngineTest, EveryMessageArrivesOnceInOrderOverABadLink) {
  for (double loss : {0.1, 0.3}) {
    SCOPED_TRACE(loss);
    Link link;
    link.loss = loss;
    link.duplicate = 0.1;
    link.reorder = true;
    std::vector<Bytes> sent;
    std::mt19937 sizes(7);
    for (int i = 0; i < 200; ++i) {
      sent.push_back(Pattern(sizes() % 3000, static_cast<uint32_t>(i)));
      ASSERT_GT(link.a.Send(sent.back()), -1);
      ASSERT_GT(link.b.Send(sent.back()), -1);
    }
    ASSERT_TRUE(link.RunUntil([&] { return link.atB.size() == sent.size() && link.atA.size() == sent.size(); }));
    EXPECT_EQ(link.atB, sent);
    EXPECT_EQ(link.atA, sent);
    EXPECT_GT(link.a.Stats().Retransmissions + link.a.Stats().FastRetransmissions, 0u);
  }
}

TEST(KcpEngineTest, SequenceNumbersWrapAround) {
  Link link(0xFFFFFFF0u);
  link.a.SetSequenceNumbers(0xFFFFFFF0u, 0xFFFFFFF0u);
  link.b.SetSequenceNumbers(0xFFFFFFF0u, 0xFFFFFFF0u);
  link.loss = 0.1;
  std::vector<Bytes> sent;
  for (int i = 0; i < 64; ++i) {
    sent.push_back(Pattern(600, static_cast<uint32_t>(i)));  // two fragments each
    link.a.Send(sent.back());
  }
  ASSERT_TRUE(link.RunUntil([&] { return link.atB.size() == sent.size() && link.a.WaitSendCount() == 0; }));
  EXPECT_EQ(link.atB, sent);
  EXPECT_EQ(link.a.SendNext(), 0xFFFFFFF0u + 128);
  EXPECT_EQ(link.b.ReceiveNext(), 0xFFFFFFF0u + 128);
}

TEST(KcpEngineTest, MalformedDatagramsAreRefusedWithoutHarm) {
  Recorded r;
  const Bytes push = Segment(81, 0, 128, 1, 0, 0, {'o', 'k'});
  struct Case {
    const char* what;
    Bytes datagram;
    int result;
  };
  const Bytes truncated(push.begin(), push.end() - 1);
  Bytes badCommand = push;
  badCommand[4] = 90;
  Bytes foreign = Segment(81, 0, 128, 1, 0, 0, {'o', 'k'}, 99);
  for (const Case& c : {Case{"short", Bytes(23, 0), -1}, Case{"foreign conversation", foreign, -1},
                        Case{"truncated payload", truncated, -2}, Case{"unknown command", badCommand, -3}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(r.engine.Input(c.datagram), c.result);
    EXPECT_EQ(r.engine.PeekSize(), -1);
  }
  // A good segment followed by garbage: the good one stays applied.
  Bytes mixed = push;
  mixed.insert(mixed.end(), badCommand.begin(), badCommand.end());
  EXPECT_EQ(r.engine.Input(mixed), -3);
  EXPECT_EQ(r.engine.PeekSize(), 2);
  // A segment addressed to the local id instead of the engine's own conversation.
  KcpEngine local(500, [](const uint8_t*, int) {});
  local.SetReceiveConversation(kConv);
  EXPECT_EQ(local.Input(push), 0);
  EXPECT_EQ(local.PeekSize(), 2);
  // A receive buffer too small leaves the message queued.
  uint8_t small[1];
  EXPECT_EQ(local.Receive(small), KcpEngine::ErrorBadCommand);
  EXPECT_EQ(local.PeekSize(), 2);
}

TEST(KcpEngineTest, CheckSaysWhenTheNextUpdateIsNeeded) {
  Recorded r;
  r.engine.SetNoDelay(1, 10, 0, 1);
  EXPECT_EQ(r.engine.Check(5), 5u);  // never updated
  r.engine.Update(1000);
  EXPECT_EQ(r.engine.Check(1003), 1010u);  // the next flush
  EXPECT_TRUE(r.engine.IsIdle());
  r.engine.Send(Bytes{1});
  EXPECT_FALSE(r.engine.IsIdle());
  r.engine.SetNoDelay(-1, 5000, -1, -1);
  r.engine.Update(1010);                   // sent; resend due at 1010 + 200, next flush at 6010
  EXPECT_EQ(r.engine.Check(1015), 1210u);  // the resend comes first
  EXPECT_EQ(r.engine.Check(1210), 1210u);
}

TEST(KcpEngineTest, ASteadyExchangeAllocatesNothingOnceWarm) {
  // Datagrams cross through two fixed buffers, as a socket would take them.
  struct Wire {
    std::vector<Bytes> datagrams = std::vector<Bytes>(64, Bytes(512));
    std::vector<int> sizes = std::vector<int>(64, 0);
    std::size_t count = 0;
    void Put(const uint8_t* d, int n) {
      std::copy(d, d + n, datagrams[count].begin());
      sizes[count++] = n;
    }
    void DeliverTo(KcpEngine& engine) {
      for (std::size_t i = 0; i < count; ++i) engine.Input(std::span<const uint8_t>(datagrams[i].data(), static_cast<std::size_t>(sizes[i])));
      count = 0;
    }
  };
  Wire ab;
  Wire ba;
  KcpEngine a(kConv, [&](const uint8_t* d, int n) { ab.Put(d, n); });
  KcpEngine b(kConv, [&](const uint8_t* d, int n) { ba.Put(d, n); });
  for (KcpEngine* e : {&a, &b}) {
    e->SetMtu(512);
    e->SetNoDelay(1, 10, 2, 1);
  }
  const Bytes message = Pattern(1000, 1);  // three fragments
  Bytes received(4096);
  uint32_t now = 1000;
  auto round = [&] {
    a.Send(message);
    a.Update(now += 10);
    ab.DeliverTo(b);
    while (b.Receive(received) >= 0) {
    }
    b.Update(now);
    ba.DeliverTo(a);
  };
  for (int i = 0; i < 100; ++i) round();
  OrvTest::AllocationCounter counter;
  for (int i = 0; i < 1000; ++i) round();
  EXPECT_EQ(counter.Count(), 0);
  EXPECT_EQ(a.WaitSendCount(), 0);
}

}  // namespace
