#pragma once

#include "platform/tween/Tween.h"

#include <functional>
#include <string>

namespace XUI {

// A named, authored animation of a component, kept as timing state: playing it runs for its
// duration (times its repeat count, after an optional delay) on the tween layer, which the frame
// loop advances, then calls the play-complete callback. Main thread only.
class Transition {
 public:
  Transition(std::string name, float duration);
  ~Transition();
  Transition(const Transition&) = delete;
  Transition& operator=(const Transition&) = delete;

  const std::string& name() const { return name_; }
  // Seconds of one play.
  float duration() const { return duration_; }

  // Plays once; `onComplete` runs when it ends. Playing again restarts (the earlier callback is
  // dropped).
  void Play(std::function<void()> onComplete = {});
  // Plays `times` times (-1: until stopped; 0 counts as 1) after `delay` seconds.
  void Play(int times, float delay, std::function<void()> onComplete);
  // Stops; with `setToComplete` and `processCallback` the play-complete callback runs now.
  void Stop(bool setToComplete = true, bool processCallback = false);
  bool playing() const;
  // Plays that have completed since creation.
  int completedPlays() const { return completedPlays_; }

 private:
  std::string name_;
  float duration_;
  void StartPlay(float delay);

  int completedPlays_ = 0;
  int remaining_ = 0;
  Tween::Sequence sequence_;
  std::function<void()> onComplete_;
};

}  // namespace XUI
