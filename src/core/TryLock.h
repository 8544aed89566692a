#pragma once

#include <mutex>

namespace OrvModel {

// Tries once, without waiting, to take a mutex; releases it on Dispose (or destruction).
class TryLock {
 public:
  explicit TryLock(std::mutex& mutex) : mutex_(&mutex), hasLock_(mutex.try_lock()) {}
  TryLock(const TryLock&) = delete;
  TryLock& operator=(const TryLock&) = delete;
  ~TryLock() { Dispose(); }

  // Whether the lock was taken (and is still held).
  bool HasLock() const { return hasLock_; }
  // Releases the lock if held; afterwards nothing is held. Idempotent.
  void Dispose() {
    if (!hasLock_) return;
    hasLock_ = false;
    mutex_->unlock();
  }

 private:
  std::mutex* mutex_;
  bool hasLock_;
};

}  // namespace OrvModel
