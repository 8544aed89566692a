/*
 * Times plays with a tween sequence holding an optional delay, one duration and a callback. That
 * callback counts the play and either starts the next sequence or reports completion. Play, Stop
 * and the destructor kill the running sequence first, because its callback captures `this`.
 */
#include "platform/xui/Transition.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace XUI {

Transition::Transition(std::string name, float duration) : name_(std::move(name)), duration_(duration) {
  if (!std::isfinite(duration) || duration < 0.0f) {
    throw std::invalid_argument("transition \"" + name_ + "\": the duration must be a finite number of seconds, 0 or more");
  }
}

Transition::~Transition() { sequence_.Kill(); }

void Transition::Play(std::function<void()> onComplete) { Play(1, 0.0f, std::move(onComplete)); }

void Transition::Play(int times, float delay, std::function<void()> onComplete) {
  // Checked before anything changes, so a refused delay leaves a running play going.
  if (!std::isfinite(delay) || delay < 0.0f) {
    throw std::invalid_argument("transition \"" + name_ + "\": the delay must be a finite number of seconds, 0 or more");
  }
  sequence_.Kill();
  onComplete_ = std::move(onComplete);
  // Any negative count becomes -1, which is never counted down and so never reaches 0. With 3 it
  // goes 3, 2, 1, 0, and onComplete_ runs once, after the third play.
  remaining_ = times == 0 ? 1 : (times < 0 ? -1 : times);
  StartPlay(delay);
}

void Transition::StartPlay(float delay) {
  // One play per sequence: the next play starts from the callback, so the delay runs once and an
  // endless transition holds one sequence at a time.
  sequence_ = Tween::Sequence::Create();
  if (delay > 0.0f) sequence_.AppendInterval(delay);
  sequence_.AppendInterval(duration_).AppendCallback([this] {
    ++completedPlays_;
    if (remaining_ > 0) --remaining_;
    if (remaining_ != 0) {
      StartPlay(0.0f);
      return;
    }
    // Emptied before the call, so the callback can call Play and install a new one without it
    // being overwritten.
    if (onComplete_) std::exchange(onComplete_, {})();
  });
}

void Transition::Stop(bool setToComplete, bool processCallback) {
  if (!playing()) return;
  sequence_.Kill();
  remaining_ = 0;
  // Taken out even when it is not run, so a stopped play's callback is dropped.
  auto callback = std::exchange(onComplete_, {});
  if (setToComplete && processCallback && callback) callback();
}

bool Transition::playing() const { return sequence_ && sequence_.IsActive(); }

}  // namespace XUI
