#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>

// Tweens: values driven from a start to an end value over time through a getter and a setter,
// and sequences of tweens, pauses and callbacks. Everything advances in Manager::Update, which the
// application calls once per frame. Main thread only.
//
// Timing: a tween or sequence created before an Update starts in that Update (its start value is
// read then) and advances by that Update's delta time; one created during an Update (from a
// callback or a setter) starts in the next one. A step of a sequence that lies within a frame's
// time fires in that frame; positions closer than a microsecond count as reached, so that sums of
// float frame times hit the authored marks. A large delta runs through every step it covers, in
// order.
//
// Killing (a handle's Kill, Manager::KillAll) is safe at any moment, also from inside a callback or
// a setter: a killed tween calls nothing more, not even its completion callback. An exception from
// a getter, setter or callback kills that tween and is written to the engine console as an error;
// the other tweens go on.
namespace Tween {

// Shape of a tween's progress over time.
enum class Ease { Linear, InQuad, OutQuad, InOutQuad };
// Eased progress for linear progress `t` in [0, 1] (0 and 1 map to themselves).
float Evaluate(Ease ease, float t);

// Value types a tween can drive.
template <class T>
concept TweenValue = std::same_as<T, float> || std::same_as<T, int> || std::same_as<T, double>;
template <class T>
using Getter = std::function<T()>;
template <class T>
using Setter = std::function<void(T)>;

namespace detail {
class TweenerNode;
class SequenceNode;
struct Access;
}  // namespace detail

// Handle of one tween (copies share it). An empty handle (default-constructed) refuses every call
// with std::logic_error, except Kill and the queries.
class Tweener {
 public:
  Tweener() = default;

  // The ease (Linear by default).
  Tweener& SetEase(Ease ease);
  // Plays the tween `loops` times, restarting from the start value each time; -1 repeats forever
  // and 0 counts as 1. Only before it starts: std::logic_error after; std::invalid_argument for
  // other values.
  Tweener& SetLoops(int loops);
  // Called once when the tween (all its loops) ended; inside a sequence, each time the sequence
  // passes its end.
  Tweener& OnComplete(std::function<void()> callback);
  // Stops the tween where it is, without completing it. Idempotent.
  void Kill();

  // Not killed and not ended (yet to start counts as active).
  bool IsActive() const;
  // Ended after all its loops.
  bool IsComplete() const;
  // Seconds of one loop.
  float Duration() const;
  explicit operator bool() const { return node_ != nullptr; }

 private:
  friend class Sequence;
  friend struct detail::Access;
  std::shared_ptr<detail::TweenerNode> node_;
};

// Drives a value from what `getter` returns when the tween starts to `endValue` over `duration`
// seconds, passing each frame's value to `setter`; the last value set is exactly `endValue`. An
// int is rounded to the nearest integer. The end value's type picks the value type. A null
// getter or setter, or a negative or non-finite duration, is std::invalid_argument.
template <TweenValue T>
Tweener To(std::type_identity_t<Getter<T>> getter, std::type_identity_t<Setter<T>> setter, T endValue,
           float duration);

// Handle of a sequence: steps played one after the other (copies share it). Steps are appended
// before the sequence starts; appending later is std::logic_error, as is any call but Kill and
// the queries on an empty handle.
class Sequence {
 public:
  Sequence() = default;
  // A new, empty sequence, live in the Manager from now on.
  static Sequence Create();

  // Appends a tween that has not started: the sequence plays it from then on (the tween itself no
  // longer runs alone). A tween of endless loops, one already started or in another sequence is
  // std::logic_error.
  Sequence& Append(const Tweener& tweener);
  // Appends a pause of `seconds` (not negative, finite: std::invalid_argument otherwise).
  Sequence& AppendInterval(float seconds);
  // Appends a call, made when the sequence reaches this point.
  Sequence& AppendCallback(std::function<void()> callback);
  // Plays the sequence `loops` times (every step again each time); -1 repeats forever and 0
  // counts as 1. Only before it starts.
  Sequence& SetLoops(int loops);
  // Called once when the sequence (all its loops) ended.
  Sequence& OnComplete(std::function<void()> callback);
  // Stops the sequence and its tweens where they are, calling nothing more. Idempotent.
  void Kill();

  // Not killed and not ended.
  bool IsActive() const;
  // Ended after all its loops.
  bool IsComplete() const;
  // Seconds of one loop (the sum of its steps).
  float Duration() const;
  explicit operator bool() const { return node_ != nullptr; }

 private:
  friend struct detail::Access;
  std::shared_ptr<detail::SequenceNode> node_;
};

// The set of live tweens and sequences.
class Manager {
 public:
  // Advances every live tween and sequence by `deltaTime` seconds (once per frame). Not to be
  // called from inside a tween (std::logic_error); a negative or non-finite delta is
  // std::invalid_argument.
  static void Update(float deltaTime);
  // Kills every tween and sequence. Idempotent.
  static void KillAll();
  // Tweens and sequences that are live and not ended, counting those yet to start (a tween inside
  // a sequence counts as part of it).
  static int ActiveCount();
};

}  // namespace Tween
