#pragma once

#include "core/Task.h"

namespace OrvModel {

// Owns one awaitable operation and completes it once, from any thread. Copies share the operation.
// When the last copy goes away before completing, the operation is abandoned: whoever awaits it is
// destroyed without resuming (its destructors run, its frame is freed).
template <class T>
class TaskCompletionSource {
 public:
  TaskCompletionSource() : state_(new State()) {}
  // A source that only the main thread copies, drops, completes and awaits (a timer's, say): the
  // same behaviour without atomic operations. Touching it from another thread is a data race.
  static TaskCompletionSource ForMainThread() { return TaskCompletionSource(new State(true)); }
  TaskCompletionSource(const TaskCompletionSource& other) : state_(other.state_) {
    if (state_ != nullptr) state_->AddProducer();
  }
  TaskCompletionSource(TaskCompletionSource&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  TaskCompletionSource& operator=(TaskCompletionSource other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~TaskCompletionSource() {
    if (state_ != nullptr) state_->ReleaseProducer();
  }

  // The operation, to be awaited once. Several tasks may be taken, but only one may be awaited.
  Task<T> GetTask() const { return Task<T>(state_); }

  // Completes with a value; fails with InvalidOperationException when already completed.
  template <class U = T>
    requires(!std::is_void_v<T>)
  void SetResult(U&& value) {
    if (!TrySetResult(std::forward<U>(value))) throw InvalidOperationException("the operation has already completed");
  }
  void SetResult()
    requires std::is_void_v<T>
  {
    if (!TrySetResult()) throw InvalidOperationException("the operation has already completed");
  }
  // Completes with a failure; fails with InvalidOperationException when already completed.
  void SetException(std::exception_ptr error) {
    if (!TrySetException(std::move(error))) throw InvalidOperationException("the operation has already completed");
  }

  // The same, returning false instead of failing when already completed.
  template <class U = T>
    requires(!std::is_void_v<T>)
  bool TrySetResult(U&& value) {
    if (state_ == nullptr) return false;
    return state_->Complete([&](State& state) { state.value.emplace(std::forward<U>(value)); });
  }
  bool TrySetResult()
    requires std::is_void_v<T>
  {
    if (state_ == nullptr) return false;
    return state_->Complete([](State&) {});
  }
  bool TrySetException(std::exception_ptr error) {
    if (state_ == nullptr) return false;
    return state_->Complete([&](State& state) { state.error = std::move(error); });
  }

 private:
  using State = Detail::SourceState<T>;
  explicit TaskCompletionSource(State* state) noexcept : state_(state) {}
  State* state_;
};

}  // namespace OrvModel
