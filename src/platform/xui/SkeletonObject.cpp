#include "platform/xui/SkeletonObject.h"

namespace XUI {

SkeletonObject::~SkeletonObject() { tween_.Kill(); }

void SkeletonObject::SetSkeleton(std::shared_ptr<const Skeleton> skeleton) {
  Stop();
  skeleton_ = std::move(skeleton);
  animation_.clear();
  if (skeleton_ && width() == 0.0f && height() == 0.0f) SetSize(skeleton_->width(), skeleton_->height());
}

bool SkeletonObject::Play(const std::string& animation, bool loop, std::function<void()> onComplete) {
  if (!skeleton_ || isDisposed()) return false;
  const Skeleton::Animation* found = skeleton_->FindAnimation(animation);
  if (found == nullptr) return false;
  tween_.Kill();
  animation_ = animation;
  loop_ = loop;
  completedLoops_ = 0;
  onComplete_ = std::move(onComplete);
  playing_ = true;
  StartPass(found->duration);
  return true;
}

void SkeletonObject::StartPass(float duration) {
  time_ = 0.0f;
  // The tween owns no reference to the object: the destructor and Stop kill it first.
  tween_ = Tween::To<float>([this] { return time_; }, [this](float t) { time_ = t; }, duration, duration);
  tween_.OnComplete([this, duration] {
    // The callback may drop the last handle to this object.
    auto keep = weak_from_this().lock();
    ++completedLoops_;
    if (!loop_) playing_ = false;
    // The callback may stop or restart the playback.
    const int before = completedLoops_;
    if (onComplete_) {
      auto callback = onComplete_;
      callback();
    }
    if (loop_ && playing_ && before == completedLoops_) StartPass(duration);
  });
}

void SkeletonObject::Stop() {
  tween_.Kill();
  playing_ = false;
  onComplete_ = nullptr;
}

void SkeletonObject::Dispose() {
  if (isDisposed()) return;
  Stop();
  UIObject::Dispose();
}

}  // namespace XUI
