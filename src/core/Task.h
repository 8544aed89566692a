#pragma once

#include "core/Exception.h"
#include "core/FramePool.h"

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace OrvModel {

template <class T = void>
class Task;
template <class T = void>
class TaskCompletionSource;

namespace Detail {

// Resumes a coroutine on the main thread: at once when called there (or when no main-thread
// context is installed), otherwise at the next drain of the installed context.
void ResumeOnMainThread(std::coroutine_handle<> handle);
// Destroys an abandoned coroutine frame on the main thread, like ResumeOnMainThread.
void DestroyOnMainThread(std::coroutine_handle<> handle);
// An exception escaped a task that nobody awaits: rethrown by the main-thread context's next
// drain (logged at error level when no context is installed).
void ReportUnobserved(std::exception_ptr error);
// Drops `owner` on the main thread: at the next drain when called from another thread while a
// context is installed (or when the context goes away), at once otherwise.
void DisposeOnMainThread(std::shared_ptr<void> owner) noexcept;

// Storage for a result of type T (nothing for void).
template <class T>
struct ResultSlot {
  std::optional<T> value;
  T Take() { return std::move(*value); }
};
template <>
struct ResultSlot<void> {
  void Take() {}
};

class TaskBase;

// State of a coroutine's frame, shared with the Task that refers to it. Main thread only.
class PromiseBase {
 public:
  // Frames come from the per-thread pool: a game loop starts coroutines all the time.
  static void* operator new(std::size_t size) { return FramePool::Allocate(size); }
  static void operator delete(void* frame, std::size_t size) noexcept { FramePool::Free(frame, size); }

  std::suspend_never initial_suspend() noexcept { return {}; }

  // An ending coroutine hands its failure to its Task. With nobody waiting, the frame is not
  // needed any more: it does not suspend, so it is freed as the coroutine flows off its end
  // (inline, without an indirect destroy). With an awaiter, it suspends and transfers to it; the
  // Task frees the parked frame.
  struct FinalAwaiter {
    PromiseBase& promise;
    bool await_ready() noexcept { return promise.Finish(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<>) noexcept { return promise.continuation_; }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {*this}; }
  void unhandled_exception() noexcept { error_ = std::current_exception(); }

  // A frame destroyed before it completed was abandoned (the operation it awaited can never
  // complete): its Task learns so, and whoever awaits it is destroyed in turn, never resumed.
  ~PromiseBase() {
    if (!completed_) Abandoned();
  }

 protected:
  friend class TaskBase;
  template <class>
  friend class OrvModel::Task;

  // Inline: every coroutine ends here. True when the frame can go at once.
  inline bool Finish() noexcept;
  void ReportDetached() noexcept;
  void Abandoned() noexcept;

  std::coroutine_handle<> continuation_;
  std::exception_ptr error_;
  TaskBase* task_ = nullptr;  // the Task object that refers to this frame, if any
  bool completed_ = false;
};

// What every Task has, whatever produces its result. A coroutine's result and failure are moved
// here when it ends (its value when it returns), so that awaiting a completed task reads this
// object only.
class TaskBase {
 protected:
  friend class PromiseBase;
  // The frame went away uncompleted; awaiting this task from now on never resumes.
  void MarkAbandoned() noexcept {
    coroutine_ = {};
    abandoned_ = true;
  }
  // A failure nobody took goes to the main-thread context.
  void ReportIfUnobserved() noexcept;

  std::coroutine_handle<> coroutine_;  // the frame while it runs, or parked at its end for an awaiter
  std::exception_ptr error_;           // the coroutine's failure, once it ended
  bool finished_ = false;              // the coroutine ended: its outcome is held here
  bool observed_ = false;              // the outcome was taken by an awaiter
  bool abandoned_ = false;
};

inline bool PromiseBase::Finish() noexcept {
  completed_ = true;
  if (task_ != nullptr) {
    task_->finished_ = true;
    if (error_) task_->error_ = std::move(error_);
    if (continuation_) return false;
    task_->coroutine_ = {};
    return true;
  }
  if (continuation_) return false;
  // Detached: nobody will take the outcome.
  if (error_) ReportDetached();
  return true;
}

template <class T>
class Promise : public PromiseBase {
 public:
  Task<T> get_return_object() noexcept;
  // The value goes straight to the Task; a detached coroutine's value is dropped.
  inline void return_value(T value);
};
template <>
class Promise<void> : public PromiseBase {
 public:
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
};

// Shared state of a completion source and the tasks taken from it. Completion may come from any
// thread; the awaiter registers on the main thread. Reference counts and the phase are atomic; a
// state that only the main thread touches (mainThreadOnly) steps them with plain loads and stores.
template <class T>
class SourceState : public ResultSlot<T> {
 public:
  enum Phase : uint8_t { Pending, Waiting, Completed, Abandoned };

  // References and producers (completion sources) share one atomic word, so that a source costs
  // one atomic operation to copy or drop: the low half counts every reference, the high half the
  // producers among them.
  static constexpr uint64_t Reference = 1;
  static constexpr uint64_t Producer = uint64_t{1} << 32;

  // Created by its first completion source.
  explicit SourceState(bool onlyMainThread = false) noexcept : counts(Producer | Reference), mainThreadOnly(onlyMainThread) {}

  static void* operator new(std::size_t size) { return FramePool::Allocate(size); }
  static void operator delete(void* state, std::size_t size) noexcept { FramePool::Free(state, size); }

  void AddRef() noexcept { AddCounts(Reference); }
  void Release() noexcept {
    if (SubCounts(Reference) == Reference) Destroy();
  }
  void AddProducer() noexcept { AddCounts(Producer | Reference); }
  // The last completion source going away uncompleted abandons the operation.
  void ReleaseProducer() noexcept {
    if (claimed.load(std::memory_order_acquire)) {
      // Completed (or abandoned): nothing left to abandon, so one atomic step is enough.
      if (SubCounts(Producer | Reference) == (Producer | Reference)) Destroy();
      return;
    }
    // Keep this reference while abandoning: destroying the waiter may drop the last task.
    if ((SubCounts(Producer) >> 32) == 1) Abandon();
    Release();
  }

  // Claims the single completion; false when already completed or abandoned.
  // A failure is freed on the main thread: the awaiter read it there, and the reference count of
  // an exception object is invisible to thread checkers, so a free elsewhere looks like a race.
  void Destroy() noexcept {
    if (error) {
      DisposeOnMainThread(std::shared_ptr<void>(this, [](void* state) { delete static_cast<SourceState*>(state); }));
      return;
    }
    delete this;
  }

  bool Claim() noexcept { return !Exchange(claimed, true); }
  // Publishes the claimed result and resumes the awaiter, if one waits.
  // A main-thread state is completed on the main thread: its awaiter resumes at once.
  void Publish() noexcept {
    if (Exchange(phase, uint8_t{Completed}) != Waiting) return;
    if (mainThreadOnly) {
      waiter.resume();
    } else {
      ResumeOnMainThread(waiter);
    }
  }
  void Abandon() noexcept {
    if (!Claim()) return;
    if (Exchange(phase, uint8_t{Abandoned}) != Waiting) return;
    if (mainThreadOnly) {
      waiter.destroy();
    } else {
      DestroyOnMainThread(waiter);
    }
  }
  // Main thread: moves the phase from Pending to Waiting; otherwise leaves it and returns false
  // with `expected` set to the phase found.
  bool StartWaiting(uint8_t& expected) noexcept {
    if (!mainThreadOnly) return phase.compare_exchange_strong(expected, Waiting, std::memory_order_acq_rel);
    const uint8_t found = phase.load(std::memory_order_relaxed);
    if (found != expected) {
      expected = found;
      return false;
    }
    phase.store(Waiting, std::memory_order_relaxed);
    return true;
  }

  std::atomic<uint64_t> counts;
  std::atomic<uint8_t> phase{Pending};
  std::atomic<bool> claimed{false};
  // Only the main thread copies, drops, completes and awaits this state.
  const bool mainThreadOnly;
  std::coroutine_handle<> waiter;
  std::exception_ptr error;

 private:
  void AddCounts(uint64_t n) noexcept {
    if (mainThreadOnly) {
      counts.store(counts.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    } else {
      counts.fetch_add(n, std::memory_order_relaxed);
    }
  }
  // Returns the counts before the step.
  uint64_t SubCounts(uint64_t n) noexcept {
    if (!mainThreadOnly) return counts.fetch_sub(n, std::memory_order_acq_rel);
    const uint64_t before = counts.load(std::memory_order_relaxed);
    counts.store(before - n, std::memory_order_relaxed);
    return before;
  }
  template <class V>
  V Exchange(std::atomic<V>& field, V value) noexcept {
    if (!mainThreadOnly) return field.exchange(value, std::memory_order_acq_rel);
    const V before = field.load(std::memory_order_relaxed);
    field.store(value, std::memory_order_relaxed);
    return before;
  }
};

}  // namespace Detail

// An awaitable operation with a result of type T (none for Task<>): the result type of coroutines
// (`co_return`), and of completion sources. A coroutine starts at once and runs to its first
// incomplete await. A task has at most one awaiter: a failure is rethrown in it; a completion on
// the main thread resumes it inside the completing call, one on another thread at the main-thread
// context's next drain; awaiting a completed task does not suspend. A task that is dropped or
// detached before it is awaited goes on by itself, frees itself when it ends, and reports an
// exception that escapes it to the main-thread context. If the operation it waits for is
// abandoned (a completion source dropped uncompleted), the whole chain of coroutines waiting on it
// is destroyed without resuming. Coroutine tasks belong to the main thread.
template <class T>
class [[nodiscard]] Task : public Detail::TaskBase, private Detail::ResultSlot<T> {
 public:
  using promise_type = Detail::Promise<T>;

  // An empty task (awaiting it is an error).
  Task() = default;
  Task(Task&& other) noexcept { MoveFrom(other); }
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Reset();
      MoveFrom(other);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (coroutine_ || source_ != nullptr) ReleaseOperation();
    if (error_) ReportIfUnobserved();
  }

  // Whether the operation has completed (with a result or a failure).
  bool IsCompleted() const {
    if (finished_) return true;
    return source_ != nullptr && source_->phase.load(std::memory_order_acquire) == State::Completed;
  }
  // Whether this task refers to an operation at all.
  bool IsValid() const { return finished_ || coroutine_ || source_ != nullptr || abandoned_; }

  // Lets the task run on without an awaiter ("started, not awaited"); the task becomes empty.
  void Detach() { Reset(); }

  class Awaiter {
   public:
    explicit Awaiter(Task& task) : task_(task) {}
    // A finished coroutine's outcome is already here: one flag, no call.
    bool await_ready() const {
      if (task_.finished_) return true;
      return task_.SourceReady();
    }
    bool await_suspend(std::coroutine_handle<> awaiting) { return task_.Suspend(awaiting); }
    T await_resume() {
      if (task_.source_ == nullptr) return task_.TakeOwn();
      return task_.TakeFromSource();
    }

   private:
    Task& task_;
  };
  Awaiter operator co_await() & noexcept { return Awaiter(*this); }
  Awaiter operator co_await() && noexcept { return Awaiter(*this); }

 private:
  friend class Detail::Promise<T>;
  friend class TaskCompletionSource<T>;
  using State = Detail::SourceState<T>;
  using Slot = Detail::ResultSlot<T>;

  explicit Task(std::coroutine_handle<promise_type> coroutine) noexcept {
    coroutine_ = coroutine;
    Promise().task_ = this;
  }
  explicit Task(State* source) noexcept : source_(source) { source_->AddRef(); }

  promise_type& Promise() const {
    return std::coroutine_handle<promise_type>::from_address(coroutine_.address()).promise();
  }

  void MoveFrom(Task& other) noexcept {
    if constexpr (!std::is_void_v<T>) {
      if (other.value) {
        this->value.emplace(std::move(*other.value));
        other.value.reset();
      }
    }
    coroutine_ = std::exchange(other.coroutine_, {});
    error_ = std::move(other.error_);
    other.error_ = nullptr;
    finished_ = std::exchange(other.finished_, false);
    observed_ = std::exchange(other.observed_, false);
    abandoned_ = std::exchange(other.abandoned_, false);
    source_ = std::exchange(other.source_, nullptr);
    if (coroutine_) Promise().task_ = this;
  }

  // Lets go of the frame or the completion state: a parked frame is freed, a running one goes
  // on detached and frees itself when it ends.
  void ReleaseOperation() noexcept {
    if (source_ != nullptr) std::exchange(source_, nullptr)->Release();
    if (!coroutine_) return;
    if (finished_) {
      std::exchange(coroutine_, {}).destroy();
      return;
    }
    Promise().task_ = nullptr;
    coroutine_ = {};
  }

  void Reset() noexcept {
    if (coroutine_ || source_ != nullptr) ReleaseOperation();
    if (error_) {
      ReportIfUnobserved();
      error_ = nullptr;
    }
    if constexpr (!std::is_void_v<T>) this->value.reset();
    finished_ = false;
    observed_ = false;
    abandoned_ = false;
  }

  bool SourceReady() const {
    if (source_ != nullptr) return source_->phase.load(std::memory_order_acquire) == State::Completed;
    if (!coroutine_ && !abandoned_) throw InvalidOperationException("awaiting an empty task");
    return false;
  }

  bool Suspend(std::coroutine_handle<> awaiting) {
    if (abandoned_) {
      // The operation can never complete: the awaiting coroutine is destroyed, not resumed.
      awaiting.destroy();
      return true;
    }
    if (coroutine_) {
      auto& promise = Promise();
      if (promise.continuation_) throw InvalidOperationException("a task can be awaited only once");
      promise.continuation_ = awaiting;
      return true;
    }
    // Only the main thread moves the phase to Waiting, so this check cannot race.
    if (source_->phase.load(std::memory_order_acquire) == State::Waiting) {
      throw InvalidOperationException("a task can be awaited only once");
    }
    source_->waiter = awaiting;
    uint8_t expected = State::Pending;
    if (source_->StartWaiting(expected)) return true;
    if (expected == State::Completed) return false;  // completed meanwhile: go on at once
    awaiting.destroy();  // abandoned
    return true;
  }

  // The outcome of a finished coroutine, held here.
  T TakeOwn() {
    observed_ = true;
    if (error_) std::rethrow_exception(error_);
    return Slot::Take();
  }
  T TakeFromSource() {
    if (source_->error) std::rethrow_exception(source_->error);
    return source_->Take();
  }

  State* source_ = nullptr;
};

namespace Detail {

template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

template <class T>
void Promise<T>::return_value(T value) {
  if (task_ != nullptr) static_cast<Task<T>*>(task_)->value.emplace(std::move(value));
}

}  // namespace Detail

}  // namespace OrvModel
