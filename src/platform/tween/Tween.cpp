/*
 * Moves values over time: Manager::Update advances the live nodes by a frame's delta, and each
 * tween writes eased values through its setter. Tweener and Sequence are handles that share
 * ownership of a node with one process-wide ManagerState. A new node waits in the pending list and
 * joins the live one when the next Update begins. A tween appended to a sequence is skipped by
 * Update and played by the sequence, which works through its steps in order of start time. Nothing
 * here takes a lock, so calls belong on one thread.
 */
#include "platform/tween/Tween.h"

#include "platform/engine/host/Console.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tween {

namespace {

// Positions this close count as reached: float frame times summed up miss marks by far less.
constexpr double kEpsilon = 1e-6;
// Loop passes one Update may run through; beyond it the rest of a huge delta is dropped rather
// than stalling the frame.
constexpr int kMaxPassesPerUpdate = 10000;

// 0 counts as one pass, -1 stays as forever, and -2 or less is refused.
int CheckedLoops(int loops) {
  if (loops < -1) throw std::invalid_argument("loops must be -1 (forever) or at least 0, got " + std::to_string(loops));
  return loops == 0 ? 1 : loops;
}

double CheckedSeconds(float seconds, const char* what) {
  if (!std::isfinite(seconds) || seconds < 0) {
    throw std::invalid_argument(std::string(what) + " must be finite and not negative");
  }
  return seconds;
}

}  // namespace

float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2.0f - t);
    // The halves meet at 0.5 and mirror each other: 0.25 gives 0.125 and 0.75 gives 0.875.
    case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
  }
  return t;
}

namespace detail {

// What tweens and sequences share: life state, loops and the completion callback.
class Node {
 public:
  virtual ~Node() = default;
  // Moves the node on by `delta` seconds (top-level nodes only).
  virtual void Advance(double delta) = 0;
  virtual void Kill() { killed = true; }

  bool Alive() const { return !killed && !complete; }
  // Marks the node ended and calls its completion callback.
  void Complete() {
    // Set before the callback, so IsComplete() is already true inside it.
    complete = true;
    if (onComplete) onComplete();
  }

  bool killed = false;
  bool complete = false;
  bool started = false;
  bool nested = false;  // played by a sequence, not by the Manager
  int loops = 1;        // -1: forever
  std::function<void()> onComplete;
};

class TweenerNode final : public Node {
 public:
  TweenerNode(std::function<void()> capture, std::function<void(double, bool)> apply, double duration)
      : duration(duration), capture_(std::move(capture)), apply_(std::move(apply)) {}

  // Time left over at the end of a pass carries into the next one. With duration 1, 3 loops and a
  // first delta of 2.25, the end value is applied twice, 0.25 s remain and the third pass is shown
  // at progress 0.25.
  void Advance(double delta) override {
    if (!Start()) return;
    elapsed_ += delta;
    for (int pass = 0; pass < kMaxPassesPerUpdate; ++pass) {
      // For a zero duration this test fails, so the division below it is never reached with 0.
      if (elapsed_ + kEpsilon < duration) {
        Apply(elapsed_ / duration, false);
        return;
      }
      Apply(1.0, true);
      if (killed) return;
      if (loops != -1 && ++loopsDone_ >= loops) {
        Complete();
        return;
      }
      // The tolerance lets a pass end slightly early, so without the clamp the rest could fall
      // just below 0.
      elapsed_ = std::max(0.0, elapsed_ - duration);
      // A zero-length loop ends once per Update.
      if (duration <= 0) return;
    }
    elapsed_ = 0;
  }

  // Plays the tween at `time` seconds since its start within a sequence; true once at its end.
  bool PlayAt(double time) {
    if (!Start()) return false;
    // loops is positive here, as Append refuses endless tweens and SetLoops refuses nested ones.
    double total = duration * loops;
    if (time + kEpsilon >= total) {
      Apply(1.0, true);
      if (killed) return false;
      // `complete` is left alone, since the sequence may loop and play this tween again. The
      // callback therefore runs once per sequence loop, and the sequence sets the flag at its own
      // end.
      if (onComplete) onComplete();
      return true;
    }
    // Folds the time into the current pass: with duration 2 and 3 loops, time 5 falls in the third
    // pass at 1, which is progress 0.5.
    double within = time - std::floor(time / duration) * duration;
    Apply(within / duration, false);
    return false;
  }

  Ease ease = Ease::Linear;
  const double duration;

 private:
  // Reads the start value the first time; false if that killed the tween.
  bool Start() {
    // The start value is read when the tween first plays, not when it is created, so a tween in a
    // sequence starts from what earlier steps left. Later loops reuse it.
    if (!started) {
      started = true;
      capture_();
    }
    return !killed;
  }

  void Apply(double progress, bool atEnd) {
    apply_(atEnd ? 1.0 : Evaluate(ease, static_cast<float>(progress)), atEnd);
  }

  std::function<void()> capture_;
  std::function<void(double, bool)> apply_;
  double elapsed_ = 0;
  int loopsDone_ = 0;
};

class SequenceNode final : public Node {
 public:
  struct Step {
    double start;
    double length;
    std::function<void()> callback;        // a call step
    std::shared_ptr<TweenerNode> tweener;  // a tween step
  };

  void Advance(double delta) override {
    started = true;
    elapsed_ += delta;
    for (int pass = 0; pass < kMaxPassesPerUpdate; ++pass) {
      if (!RunSteps() || killed) return;
      if (loops != -1 && ++loopsDone_ >= loops) {
        for (auto& step : steps) {
          if (step.tweener && !step.tweener->killed) step.tweener->complete = true;
        }
        Complete();
        return;
      }
      elapsed_ = std::max(0.0, elapsed_ - duration);
      cursor_ = 0;
      // An empty or zero-length sequence passes once per Update.
      if (duration <= 0) return;
    }
    elapsed_ = 0;
  }

  void Kill() override {
    killed = true;
    for (auto& step : steps) {
      if (step.tweener) step.tweener->killed = true;
    }
  }

  // In order of start, because each append begins at the current duration. RunSteps relies on this
  // when it stops at the first step not yet due.
  std::vector<Step> steps;
  double duration = 0;

 private:
  // Runs the steps the current time has reached; true when every step of this loop is done.
  bool RunSteps() {
    while (cursor_ < steps.size()) {
      Step& step = steps[cursor_];
      if (elapsed_ + kEpsilon < step.start) return false;
      if (step.callback) {
        ++cursor_;
        step.callback();
      } else if (step.tweener) {
        // A killed tween is passed over, yet its time slot remains, as the next step still waits
        // for its own start.
        if (!step.tweener->killed && !step.tweener->PlayAt(elapsed_ - step.start)) return false;
        ++cursor_;
      } else {
        if (elapsed_ + kEpsilon < step.start + step.length) return false;
        ++cursor_;
      }
      // The callback or setter may have killed the sequence, and no further step may run then.
      if (killed) return false;
    }
    return true;
  }

  double elapsed_ = 0;
  size_t cursor_ = 0;
  int loopsDone_ = 0;
};

struct ManagerState {
  std::vector<std::shared_ptr<Node>> live;
  std::vector<std::shared_ptr<Node>> pending;  // created since the last Update began
  bool updating = false;
};

ManagerState& Shared() {
  static ManagerState state;
  return state;
}

struct Access {
  // The manager shares ownership, so the tween plays on when the caller drops the handle. Tweens
  // meant for a sequence are registered here as well, and Update drops them once they are nested.
  static Tweener Make(std::shared_ptr<TweenerNode> node) {
    Shared().pending.push_back(node);
    Tweener handle;
    handle.node_ = std::move(node);
    return handle;
  }
  static Sequence Make(std::shared_ptr<SequenceNode> node) {
    Shared().pending.push_back(node);
    Sequence handle;
    handle.node_ = std::move(node);
    return handle;
  }
};

}  // namespace detail

namespace {

[[noreturn]] void EmptyHandle(const char* what) {
  throw std::logic_error(std::string(what) + " called on an empty tween handle");
}

}  // namespace

// ---- Tweener

Tweener& Tweener::SetEase(Ease ease) {
  if (!node_) EmptyHandle("SetEase");
  node_->ease = ease;
  return *this;
}

Tweener& Tweener::SetLoops(int loops) {
  if (!node_) EmptyHandle("SetLoops");
  if (node_->started || node_->nested) throw std::logic_error("SetLoops on a tween that already started or is in a sequence");
  node_->loops = CheckedLoops(loops);
  return *this;
}

Tweener& Tweener::OnComplete(std::function<void()> callback) {
  if (!node_) EmptyHandle("OnComplete");
  node_->onComplete = std::move(callback);
  return *this;
}

void Tweener::Kill() {
  if (node_) node_->Kill();
}

bool Tweener::IsActive() const { return node_ && node_->Alive(); }

bool Tweener::IsComplete() const { return node_ && node_->complete; }

float Tweener::Duration() const { return node_ ? static_cast<float>(node_->duration) : 0.0f; }

// T is deduced from endValue alone, so plain lambdas convert to the getter and setter types.
template <TweenValue T>
Tweener To(std::type_identity_t<Getter<T>> getter, std::type_identity_t<Setter<T>> setter, T endValue,
           float duration) {
  if (!getter || !setter) throw std::invalid_argument("a tween needs a getter and a setter");
  double seconds = CheckedSeconds(duration, "tween duration");
  auto start = std::make_shared<T>();
  auto capture = [getter = std::move(getter), start] { *start = getter(); };
  auto apply = [setter = std::move(setter), start, endValue](double progress, bool atEnd) {
    if (atEnd) {
      setter(endValue);
      return;
    }
    // Worked out in double, so an int difference cannot overflow. From 10 to 20 at 0.25 it is
    // 12.5, which the int case rounds to 13.
    double value = static_cast<double>(*start) + (static_cast<double>(endValue) - *start) * progress;
    if constexpr (std::is_same_v<T, int>) {
      setter(static_cast<int>(std::lround(value)));
    } else {
      setter(static_cast<T>(value));
    }
  };
  return detail::Access::Make(std::make_shared<detail::TweenerNode>(std::move(capture), std::move(apply), seconds));
}

// The template body is in a .cpp file, so other files can link just the types instantiated here.
template Tweener To<float>(Getter<float>, Setter<float>, float, float);
template Tweener To<int>(Getter<int>, Setter<int>, int, float);
template Tweener To<double>(Getter<double>, Setter<double>, double, float);

// ---- Sequence

Sequence Sequence::Create() { return detail::Access::Make(std::make_shared<detail::SequenceNode>()); }

namespace {

// Steps must not change once playing has begun: RunSteps holds a reference into the vector while
// callbacks run, and an append could move its elements.
void CheckAppendable(const std::shared_ptr<detail::SequenceNode>& node, const char* what) {
  if (!node) EmptyHandle(what);
  if (node->started) throw std::logic_error(std::string(what) + " on a sequence that already started");
  if (node->killed) throw std::logic_error(std::string(what) + " on a killed sequence");
}

}  // namespace

Sequence& Sequence::Append(const Tweener& tweener) {
  CheckAppendable(node_, "Append");
  auto& tween = tweener.node_;
  if (!tween) throw std::logic_error("Append of an empty tween handle");
  if (tween->nested) throw std::logic_error("Append of a tween that is already in a sequence");
  if (tween->started) throw std::logic_error("Append of a tween that already started");
  if (!tween->Alive()) throw std::logic_error("Append of a killed tween");
  if (tween->loops == -1) throw std::logic_error("Append of a tween that loops forever");
  // Set after the checks, so a refused tween keeps its state. From now on Update skips it.
  tween->nested = true;
  // The slot covers the loops: 0.5 s with 3 loops takes 1.5 s.
  double length = tween->duration * tween->loops;
  node_->steps.push_back({node_->duration, length, nullptr, tween});
  node_->duration += length;
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  CheckAppendable(node_, "AppendInterval");
  double length = CheckedSeconds(seconds, "interval");
  node_->steps.push_back({node_->duration, length, nullptr, nullptr});
  node_->duration += length;
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
  CheckAppendable(node_, "AppendCallback");
  if (!callback) throw std::invalid_argument("AppendCallback needs a callback");
  node_->steps.push_back({node_->duration, 0, std::move(callback), nullptr});
  return *this;
}

Sequence& Sequence::SetLoops(int loops) {
  CheckAppendable(node_, "SetLoops");
  node_->loops = CheckedLoops(loops);
  return *this;
}

Sequence& Sequence::OnComplete(std::function<void()> callback) {
  if (!node_) EmptyHandle("OnComplete");
  node_->onComplete = std::move(callback);
  return *this;
}

void Sequence::Kill() {
  if (node_) node_->Kill();
}

bool Sequence::IsActive() const { return node_ && node_->Alive(); }

bool Sequence::IsComplete() const { return node_ && node_->complete; }

float Sequence::Duration() const { return node_ ? static_cast<float>(node_->duration) : 0.0f; }

// ---- Manager

void Manager::Update(float deltaTime) {
  auto& state = detail::Shared();
  if (state.updating) throw std::logic_error("Tween::Manager::Update called from inside a tween");
  if (!std::isfinite(deltaTime) || deltaTime < 0) {
    throw std::invalid_argument("Tween::Manager::Update needs a finite, non-negative delta time");
  }
  // Clears the flag on each way out, exceptions included; otherwise one failed call would block
  // later updates.
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{state.updating};
  state.updating = true;

  // Nodes created while tweens run wait in `pending` and first move in the next Update.
  for (auto& node : state.pending) state.live.push_back(std::move(node));
  state.pending.clear();
  // Only `pending` grows while tweens run, so indexing `live` stays valid.
  for (size_t i = 0; i < state.live.size(); ++i) {
    std::shared_ptr<detail::Node> node = state.live[i];
    if (!node->Alive() || node->nested) continue;
    try {
      node->Advance(deltaTime);
    } catch (const std::exception& e) {
      // Killed so that it does not fail again each frame, while the remaining nodes still advance.
      node->Kill();
      Engine::Console::Write(Engine::Severity::Error, std::string("tween failed and was killed: ") + e.what());
    } catch (...) {
      node->Kill();
      Engine::Console::Write(Engine::Severity::Error, "tween failed and was killed: unknown exception");
    }
  }
  std::erase_if(state.live, [](const auto& node) { return !node->Alive() || node->nested; });
}

void Manager::KillAll() {
  auto& state = detail::Shared();
  for (auto& node : state.live) node->Kill();
  for (auto& node : state.pending) node->Kill();
  // Update is still walking `live`, so the vectors are left as they are and Update removes the
  // dead nodes itself.
  if (state.updating) return;
  state.live.clear();
  state.pending.clear();
}

int Manager::ActiveCount() {
  const auto& state = detail::Shared();
  auto count = [](const auto& nodes) {
    // A sequence counts as one, since its tweens are nested.
    return std::count_if(nodes.begin(), nodes.end(), [](const auto& n) { return n->Alive() && !n->nested; });
  };
  return static_cast<int>(count(state.live) + count(state.pending));
}

}  // namespace Tween
