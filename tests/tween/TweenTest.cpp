/*
 * Drives tweens and sequences by hand through Manager::Update and checks what happens in which
 * frame. A tween moves a value through a getter and a setter; a sequence plays intervals,
 * callbacks and tweens in turn. All of them live in the static Manager until they complete or are
 * killed, so the tests watch its active count as well as the values. Time passes only through the
 * deltas given to Update, which makes the frame counts exact.
 */
#include "platform/tween/Tween.h"

#include "platform/engine/host/Console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Tween::Manager;
using Tween::Sequence;

// Clears the Manager on both sides of a test. Tweens left running hold references to a test's
// local variables, so a later Update would reach into dead ones.
class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Manager::KillAll();
    Engine::Console::SetEcho(false);
    // The listener captures this fixture, so TearDown has to remove it before the fixture is gone.
    Engine::Console::SetListener([this](Engine::Severity severity, std::string_view text) {
      if (severity == Engine::Severity::Error) errors.emplace_back(text);
    });
  }
  void TearDown() override {
    Manager::KillAll();
    Engine::Console::SetListener(nullptr);
    Engine::Console::SetEcho(true);
  }
  // Runs frames until `done` holds (at most `limit`); returns the frame count, or -1.
  template <class F>
  int FramesUntil(float dt, int limit, F done) {
    // The condition is tested after the update, so a result of 1 means that the first update was
    // enough.
    for (int frame = 1; frame <= limit; ++frame) {
      Manager::Update(dt);
      if (done()) return frame;
    }
    return -1;
  }
  std::vector<std::string> errors;
};

TEST_F(TweenTest, AnIntervalThenACallbackFiresInTheFrameThatReachesIt) {
  struct Case {
    float interval;
    float dt;
    int frame;
  };
  // Whole multiples such as 180 * 1/60 or 3 * 0.7 must land on their exact frame, although summed
  // floats can fall just short of the interval. Otherwise the first frame past the end counts: 4 *
  // 0.7 = 2.8 is too early for 3, so the fifth fires. An empty interval still needs one update.
  const std::vector<Case> cases = {
      {3.0f, 1.0f / 60, 180}, {3.0f, 0.1f, 30}, {3.0f, 1.0f / 30, 90}, {3.0f, 0.7f, 5},
      {0.016f, 1.0f / 60, 1}, {0.0f, 0.0f, 1},  {2.1f, 0.7f, 3},  {2.7f, 0.9f, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.interval) + " s at dt " + std::to_string(c.dt));
    int calls = 0;
    auto sequence = Sequence::Create();
    sequence.AppendInterval(c.interval).AppendCallback([&] { ++calls; });
    EXPECT_EQ(Manager::ActiveCount(), 1);
    EXPECT_EQ(FramesUntil(c.dt, 1000, [&] { return calls > 0; }), c.frame);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(sequence.IsComplete());
    EXPECT_EQ(Manager::ActiveCount(), 0);
    // One more update shows that a completed sequence doesn't fire again.
    Manager::Update(c.dt);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(TweenTest, LoopsReplayEveryStepAndCompleteOnce) {
  std::vector<int> firedAt;
  int completions = 0;
  int frame = 0;
  Sequence::Create()
      .AppendInterval(1.0f)
      .AppendCallback([&] { firedAt.push_back(frame); })
      .SetLoops(3)
      .OnComplete([&] { ++completions; });
  // The callback holds frame by reference and so records the current one. One loop of 1 s takes
  // two updates of 0.5, hence frames 2, 4 and 6; the remaining frames show that nothing follows
  // the third loop.
  for (frame = 1; frame <= 10; ++frame) Manager::Update(0.5f);
  EXPECT_EQ(firedAt, (std::vector<int>{2, 4, 6}));
  EXPECT_EQ(completions, 1);

  // A delta spanning several loops runs each of them.
  int calls = 0;
  completions = 0;
  Sequence::Create().AppendInterval(1.0f).AppendCallback([&] { ++calls; }).SetLoops(3).OnComplete([&] {
    ++completions;
  });
  // Three loops use up 3 of the 10 seconds, and the rest is dropped.
  Manager::Update(10.0f);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(completions, 1);

  // Forever, until killed.
  calls = 0;
  auto endless = Sequence::Create().AppendInterval(1.0f).AppendCallback([&] { ++calls; }).SetLoops(-1);
  // 100 updates of 0.5 make 50 seconds, one call for each.
  for (int i = 0; i < 100; ++i) Manager::Update(0.5f);
  EXPECT_EQ(calls, 50);
  EXPECT_TRUE(endless.IsActive());
  endless.Kill();
  // Killing a handle that is already dead does nothing.
  endless.Kill();
  Manager::Update(5.0f);
  EXPECT_EQ(calls, 50);
  EXPECT_EQ(Manager::ActiveCount(), 0);

  // A sequence of no length passes once per frame instead of spinning.
  calls = 0;
  auto instant = Sequence::Create().AppendCallback([&] { ++calls; }).SetLoops(-1);
  Manager::Update(1.0f);
  Manager::Update(1.0f);
  EXPECT_EQ(calls, 2);
  instant.Kill();
}

TEST_F(TweenTest, KillingInsideACallbackIsSafe) {
  std::vector<std::string> calls;
  bool completed = false;
  // Named before its steps are added, so that its own callback can reach the handle and kill it.
  Sequence self = Sequence::Create();
  self.AppendInterval(0.5f)
      .AppendCallback([&] {
        calls.push_back("first");
        self.Kill();
      })
      .AppendCallback([&] { calls.push_back("second"); })
      .OnComplete([&] { completed = true; });

  float value = 0;
  // Left alone, this would run from 0 to 10 in 2 seconds; the next sequence kills it at 0.5.
  auto other = Tween::To<float>([&] { return value; }, [&](float v) { value = v; }, 10.0f, 2.0f);
  Sequence::Create().AppendInterval(0.5f).AppendCallback([&] { other.Kill(); });
  Sequence::Create().AppendInterval(1.0f).AppendCallback([&] { Manager::KillAll(); });
  int survivor = 0;
  // Due at 2.0, but the KillAll at 1.0 comes first.
  auto late = Sequence::Create().AppendInterval(2.0f).AppendCallback([&] { ++survivor; });

  Manager::Update(0.5f);
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  // Read after the frame in which the tween was killed, so any later change would mean that it
  // still runs.
  float frozen = value;
  Manager::Update(0.5f);
  // Runs well past the moment when late would have fired.
  Manager::Update(5.0f);
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  EXPECT_FALSE(completed) << "a killed sequence does not complete";
  EXPECT_EQ(value, frozen);
  EXPECT_EQ(survivor, 0) << "KillAll from a callback ends everything";
  EXPECT_FALSE(late.IsActive());
  EXPECT_EQ(Manager::ActiveCount(), 0);
}

TEST_F(TweenTest, TweensCreatedDuringAnUpdateStartInTheNextOne) {
  int inner = 0;
  Sequence::Create().AppendCallback([&] { Sequence::Create().AppendCallback([&] { ++inner; }); });
  Manager::Update(0.1f);
  EXPECT_EQ(inner, 0);
  // The outer sequence is finished, so the one counted here is the inner one, waiting for its
  // first update.
  EXPECT_EQ(Manager::ActiveCount(), 1);
  Manager::Update(0.1f);
  EXPECT_EQ(inner, 1);
}

TEST_F(TweenTest, TweensOfEveryValueTypeEndExactlyOnTheEndValue) {
  float f = 0.0f;
  int i = 0;
  double d = -1.0;
  std::vector<int> ints;
  auto tf = Tween::To<float>([&] { return f; }, [&](float v) { f = v; }, 0.3f, 1.0f);
  // Records each value the setter gets, so that the order can be checked below.
  Tween::To<int>([&] { return i; }, [&](int v) { ints.push_back(i = v); }, 10, 1.0f);
  bool done = false;
  Tween::To([&] { return d; }, [&](double v) { d = v; }, 1.0 / 3.0, 0.7f).OnComplete([&] { done = true; });

  // 12 updates of 1/9 s make about 1.33 s, past the longest duration of 1 s.
  for (int frame = 0; frame < 12; ++frame) Manager::Update(1.0f / 9);
  // An exact comparison on purpose: the last step has to deliver the end value itself, not an
  // interpolated one with a rounding error.
  EXPECT_EQ(f, 0.3f);
  EXPECT_EQ(i, 10);
  EXPECT_EQ(d, 1.0 / 3.0);
  EXPECT_TRUE(done);
  EXPECT_TRUE(tf.IsComplete());
  EXPECT_TRUE(std::is_sorted(ints.begin(), ints.end()));
  EXPECT_GT(ints.size(), 5u);
  EXPECT_EQ(Manager::ActiveCount(), 0);
}

TEST_F(TweenTest, EasesShapeTheWayAndTheStartIsReadWhenTheTweenStarts) {
  // At half time InQuad gives 0.5 * 0.5 = 0.25 and OutQuad 1 - 0.25 = 0.75.
  const std::vector<std::pair<Tween::Ease, float>> halfway = {
      {Tween::Ease::Linear, 0.5f}, {Tween::Ease::InQuad, 0.25f}, {Tween::Ease::OutQuad, 0.75f},
      {Tween::Ease::InOutQuad, 0.5f}};
  for (auto [ease, expected] : halfway) {
    float x = 0;
    Tween::To<float>([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f).SetEase(ease);
    Manager::Update(0.5f);
    EXPECT_FLOAT_EQ(x, expected) << static_cast<int>(ease);
    EXPECT_EQ(Tween::Evaluate(ease, 0.0f), 0.0f);
    EXPECT_EQ(Tween::Evaluate(ease, 1.0f), 1.0f);
    // The tween is only half done and refers to x, which ends with this pass of the loop, so it
    // must not live on.
    Manager::KillAll();
  }
  // The first half follows 2 * t * t, here 2 * 0.0625 = 0.125; the second half mirrors it, 1 -
  // 0.125 = 0.875.
  EXPECT_FLOAT_EQ(Tween::Evaluate(Tween::Ease::InOutQuad, 0.25f), 0.125f);
  EXPECT_FLOAT_EQ(Tween::Evaluate(Tween::Ease::InOutQuad, 0.75f), 0.875f);

  int n = 0;
  Tween::To<int>([&] { return n; }, [&](int v) { n = v; }, 3, 1.0f);
  Manager::Update(0.5f);
  EXPECT_EQ(n, 2) << "1.5 rounds to 2";

  float y = 5;
  Tween::To<float>([&] { return y; }, [&](float v) { y = v; }, 20.0f, 1.0f);
  y = 10;  // the start value is read at the first Update, not at creation
  Manager::Update(0.5f);
  // Halfway from 10 to 20. A start taken at creation would have given 12.5.
  EXPECT_FLOAT_EQ(y, 15.0f);
}

TEST_F(TweenTest, ASequencePlaysItsTweensInTurn) {
  float x = -1;
  std::vector<std::string> log;
  auto move = Tween::To<float>([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f).OnComplete([&] {
    log.push_back("tween done");
  });
  auto sequence = Sequence::Create();
  sequence.AppendInterval(1.0f).Append(move).AppendCallback([&] { log.push_back("after"); }).OnComplete([&] {
    log.push_back("sequence done");
  });
  // 1 s of interval plus 1 s of tween.
  EXPECT_FLOAT_EQ(sequence.Duration(), 2.0f);
  EXPECT_EQ(Manager::ActiveCount(), 1) << "the tween counts as part of the sequence";

  Manager::Update(0.5f);
  EXPECT_EQ(x, -1.0f) << "the tween waits for its turn";
  // This makes 1.5 s in total: the update uses up the rest of the interval and passes the other
  // 0.5 s on to the tween, which is then halfway from -1 to 1.
  Manager::Update(1.0f);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_TRUE(log.empty());
  Manager::Update(0.5f);
  EXPECT_EQ(x, 1.0f);
  // All three fall into one update, yet keep their order: the tween completes, the next step runs,
  // and the sequence completes last.
  EXPECT_EQ(log, (std::vector<std::string>{"tween done", "after", "sequence done"}));
  EXPECT_FALSE(move.IsActive());
}

TEST_F(TweenTest, MisuseIsRefusedClearly) {
  float x = 0;
  auto get = [&] { return x; };
  auto set = [&](float v) { x = v; };
  EXPECT_THROW(Tween::To<float>(get, set, 1.0f, -1.0f), std::invalid_argument);
  EXPECT_THROW(Tween::To<float>(nullptr, set, 1.0f, 1.0f), std::invalid_argument);
  EXPECT_THROW(Manager::Update(-0.1f), std::invalid_argument);
  EXPECT_THROW(Sequence::Create().AppendInterval(-1.0f), std::invalid_argument);
  EXPECT_THROW(Sequence::Create().SetLoops(-2), std::invalid_argument);
  // A default-made handle refers to no sequence, so adding to it is refused, while Kill on it is
  // allowed.
  EXPECT_THROW(Sequence().AppendInterval(1.0f), std::logic_error);
  Sequence().Kill();  // empty handles may be killed

  auto started = Tween::To<float>(get, set, 1.0f, 1.0f);
  auto endless = Tween::To<float>(get, set, 1.0f, 1.0f).SetLoops(-1);
  auto running = Sequence::Create().AppendInterval(5.0f);
  // This update starts all three. From then on a tween can't join a sequence or change its loops,
  // and a sequence can't get new steps.
  Manager::Update(0.1f);
  EXPECT_THROW(Sequence::Create().Append(started), std::logic_error);
  EXPECT_THROW(Sequence::Create().Append(endless), std::logic_error);
  EXPECT_THROW(running.AppendInterval(1.0f), std::logic_error);
  EXPECT_THROW(started.SetLoops(2), std::logic_error);

  auto fresh = Tween::To<float>(get, set, 1.0f, 1.0f);
  // The first Append takes the tween over, so the second is refused although the tween hasn't
  // started.
  Sequence::Create().Append(fresh);
  EXPECT_THROW(Sequence::Create().Append(fresh), std::logic_error) << "one sequence per tween";

  bool nestedRefused = false;
  Sequence::Create().AppendCallback([&] {
    // Caught inside the callback, so the flag shows that the nested Update itself refused,
    // whatever the outer one does with exceptions.
    try {
      Manager::Update(0.1f);
    } catch (const std::logic_error&) {
      nestedRefused = true;
    }
  });
  Manager::Update(0.1f);
  EXPECT_TRUE(nestedRefused);
}

TEST_F(TweenTest, AThrowingSetterKillsOnlyItsTweenAndIsLogged) {
  float good = 0;
  auto bad = Tween::To<float>([] { return 0.0f; }, [](float) { throw std::runtime_error("setter broke"); }, 1.0f, 1.0f);
  Tween::To<float>([&] { return good; }, [&](float v) { good = v; }, 1.0f, 1.0f);
  Manager::Update(0.5f);
  // The second update shows that the failed tween isn't run again, since only one error is logged,
  // while the other tween still reaches its end.
  Manager::Update(0.5f);
  EXPECT_FALSE(bad.IsActive());
  EXPECT_EQ(good, 1.0f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("setter broke"), std::string::npos);
}

}  // namespace
