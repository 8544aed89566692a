#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace OrvModel {

namespace Detail {
struct CancellationState {
  bool cancelled = false;
  uint64_t nextId = 1;
  std::vector<std::pair<uint64_t, std::function<void()>>> callbacks;
};
}  // namespace Detail

// Handle of one callback registered on a token; Dispose() removes the callback. Dropping the
// handle does not remove it. If the callback already ran, disposing does nothing.
class CancellationTokenRegistration {
 public:
  CancellationTokenRegistration() = default;
  // Removes the callback if it has not run yet. Idempotent.
  void Dispose();

 private:
  friend class CancellationToken;
  CancellationTokenRegistration(std::weak_ptr<Detail::CancellationState> state, uint64_t id)
      : state_(std::move(state)), id_(id) {}
  std::weak_ptr<Detail::CancellationState> state_;
  uint64_t id_ = 0;
};

// Observes a cancellation source. A default token is never cancelled. Main thread only: the
// callbacks run on the thread that cancels, so cancel on the main thread.
class CancellationToken {
 public:
  CancellationToken() = default;

  // A token that is never cancelled.
  static CancellationToken None() { return {}; }
  // Whether its source has been cancelled.
  bool IsCancellationRequested() const { return state_ && state_->cancelled; }
  // Whether a source can ever cancel it.
  bool CanBeCanceled() const { return static_cast<bool>(state_); }

  // Runs the callback when the source is cancelled; at once if it already is.
  CancellationTokenRegistration Register(std::function<void()> callback) const;

 private:
  friend class CancellationTokenSource;
  explicit CancellationToken(std::shared_ptr<Detail::CancellationState> state) : state_(std::move(state)) {}
  std::shared_ptr<Detail::CancellationState> state_;
};

// The cancelling side: Cancel() runs every registered callback once, in registration order.
class CancellationTokenSource {
 public:
  CancellationTokenSource() : state_(std::make_shared<Detail::CancellationState>()) {}

  // The token that observes this source.
  CancellationToken Token() const { return CancellationToken(state_); }
  bool IsCancellationRequested() const { return state_->cancelled; }
  // Cancels and runs the callbacks; a second call does nothing. Every callback runs even if one
  // throws; the first exception is rethrown afterwards.
  void Cancel();

 private:
  std::shared_ptr<Detail::CancellationState> state_;
};

}  // namespace OrvModel
