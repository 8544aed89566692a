#pragma once

#include "platform/tween/Tween.h"
#include "platform/xui/Skeleton.h"
#include "platform/xui/UIObject.h"

#include <functional>
#include <memory>
#include <string>

namespace XUI {

// An animated object of the UI playing one skeleton: one animation at a time, once or looped,
// advanced by the frame loop (through the tween layer). Keeps the playback state (animation,
// time, completed loops); draws as a labelled placeholder.
class SkeletonObject : public UIObject {
 public:
  ~SkeletonObject() override;

  // Sets the skeleton (stops what played); null clears it.
  void SetSkeleton(std::shared_ptr<const Skeleton> skeleton);
  const std::shared_ptr<const Skeleton>& skeleton() const { return skeleton_; }
  // The asset name the skeleton came from (set by packages; informative).
  const std::string& skeletonName() const { return skeletonName_; }
  void SetSkeletonName(std::string name) { skeletonName_ = std::move(name); }

  // Starts `animation` from its beginning, once or looped; `onComplete` runs each time a pass
  // ends (for a looped one: after every loop). False (and nothing changes) when the skeleton has
  // no such animation.
  bool Play(const std::string& animation, bool loop, std::function<void()> onComplete = {});
  // Stops where it is; no completion is reported.
  void Stop();

  bool playing() const { return playing_; }
  const std::string& animationName() const { return animation_; }
  bool loop() const { return loop_; }
  // Seconds into the current pass.
  float time() const { return time_; }
  // Passes completed since the last Play.
  int completedLoops() const { return completedLoops_; }

  void Dispose() override;
  const char* KindName() const override { return "skeleton"; }

 private:
  void StartPass(float duration);

  std::shared_ptr<const Skeleton> skeleton_;
  std::string skeletonName_;
  std::string animation_;
  bool loop_ = false;
  bool playing_ = false;
  float time_ = 0.0f;
  int completedLoops_ = 0;
  std::function<void()> onComplete_;
  Tween::Tweener tween_;
};

}  // namespace XUI
