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

  // An ending coroutine's outcome is already in its Task. With nobody waiting, the frame is not
  // needed any more: it does not suspend, so it is freed as the coroutine flows off its end
  // (inline, without an indirect destroy). With an awaiter, it suspends and transfers to it; the
  // Task frees the parked frame.
  struct FinalAwaiter {
    PromiseBase& promise;
    bool await_ready() noexcept { return promise.Finish(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<>) noexcept {
      return std::exchange(promise.continuation_, {});
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {*this}; }
  // The failure goes to the Task; with none (detached), to the main-thread context.
  void unhandled_exception() noexcept;

  // A frame destroyed before it completed was abandoned (the operation it awaited can never
  // complete): its Task learns so, and whoever awaits it is destroyed in turn, never resumed.
  // Finishing clears both links, so a completed frame skips this.
  ~PromiseBase() {
    if (task_ != nullptr || continuation_) Abandoned();
  }

 protected:
  friend class TaskBase;
  template <class>
  friend class OrvModel::Task;

  // Inline: every coroutine ends here. True when the frame can go at once.
  inline bool Finish() noexcept;
  void Abandoned() noexcept;

  std::coroutine_handle<> continuation_;  // the coroutine awaiting this one, until it ends
  TaskBase* task_ = nullptr;              // the Task object that refers to this frame, until it ends
};

// What every Task has, whatever produces its result. A coroutine's result and failure are moved
// here when it ends (its value when it returns), so that awaiting a completed task reads this
// object only.
class TaskBase {
 protected:
  friend class PromiseBase;
  // What the task refers to and what it holds; zero for an empty task.
  enum Flag : uint8_t {
    OnFrame = 1,    // link_ is the coroutine's frame: running, or parked at its end for an awaiter
    OnSource = 2,   // link_ is a completion state
    Finished = 4,   // the coroutine ended: its outcome is held here
    Observed = 8,   // the failure was taken by an awaiter
    Abandoned = 16  // the frame went away uncompleted
  };
  // The frame went away uncompleted; awaiting this task from now on never resumes.
  void MarkAbandoned() noexcept {
    link_ = nullptr;
    flags_ = Abandoned;
  }
  // A failure nobody took goes to the main-thread context.
  void ReportIfUnobserved() noexcept;

  void* link_ = nullptr;
  std::exception_ptr error_;  // the coroutine's failure
  uint8_t flags_ = 0;
};

inline bool PromiseBase::Finish() noexcept {
  TaskBase* task = std::exchange(task_, nullptr);
  if (task == nullptr) return !continuation_;  // detached: nobody takes the outcome
  if (continuation_) {
    task->flags_ = TaskBase::OnFrame | TaskBase::Finished;
    return false;
  }
  task->link_ = nullptr;
  task->flags_ = TaskBase::Finished;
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
// thread; the awaiter registers on the main thread. Reference counts and the phase are accessed
// as atomics. A state that only the main thread touches (mainThreadOnly) takes its own short
// paths, inline, with plain loads and stores and the phase alone standing for the claim; the
// atomic paths are out of line.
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

  void AddRef() noexcept {
    if (mainThreadOnly) {
      PlainStep(Reference);
      return;
    }
    SharedCounts().fetch_add(Reference, std::memory_order_relaxed);
  }
  void AddProducer() noexcept {
    if (mainThreadOnly) {
      PlainStep(Producer | Reference);
      return;
    }
    SharedCounts().fetch_add(Producer | Reference, std::memory_order_relaxed);
  }
  void Release() noexcept {
    if (mainThreadOnly) {
      if (PlainStep(0 - Reference) == Reference) delete this;
      return;
    }
    ReleaseShared();
  }
  // The last completion source going away uncompleted abandons the operation.
  void ReleaseProducer() noexcept {
    if (mainThreadOnly && counts == (Producer | Reference)) {
      // The last reference of all: no task is left, so nobody waits.
      delete this;
      return;
    }
    ReleaseProducerSlow();
  }

  // Completes with the value or failure that `store` writes; false when already completed or
  // abandoned. Main thread: the awaiter resumes inside this call. Other threads: the completion
  // is claimed first, so that a second completion is refused before the result is written.
  template <class Store>
  bool Complete(Store&& store) {
    if (mainThreadOnly) {
      const Phase found = phase;
      if (found >= Completed) return false;
      store(*this);
      phase = Completed;
      if (found == Waiting) waiter.resume();
      return true;
    }
    if (!Claim()) return false;
    store(*this);
    Publish();
    return true;
  }

  // Main thread, awaiting: registers the waiter. False when the operation completed meanwhile
  // (go on at once); an abandoned operation destroys the waiter instead.
  bool Wait(std::coroutine_handle<> awaiting) {
    if (mainThreadOnly) {
      const Phase found = phase;
      if (found == Pending) {
        waiter = awaiting;
        phase = Waiting;
        return true;
      }
      return WaitFound(found, awaiting);
    }
    return WaitShared(awaiting);
  }

  // Whether the operation has completed (with a result or a failure).
  bool IsCompleted() noexcept {
    if (mainThreadOnly) return phase == Completed;
    return SharedPhase().load(std::memory_order_acquire) == Completed;
  }

  // Plain fields: a main-thread state reads and writes them directly (so that the compiler sees
  // through a state it has just set up), any other state only through SharedCounts and
  // SharedPhase, as atomics.
  alignas(std::atomic_ref<uint64_t>::required_alignment) uint64_t counts;
  alignas(std::atomic_ref<Phase>::required_alignment) Phase phase = Pending;
  std::atomic<bool> claimed{false};  // any-thread states: the single completion was taken
  // Only the main thread copies, drops, completes and awaits this state.
  const bool mainThreadOnly;
  std::coroutine_handle<> waiter;
  std::exception_ptr error;

 private:
  std::atomic_ref<uint64_t> SharedCounts() noexcept { return std::atomic_ref<uint64_t>(counts); }
  std::atomic_ref<Phase> SharedPhase() noexcept { return std::atomic_ref<Phase>(phase); }

  // Main thread: steps the counts by `n` (wrapping), returns the counts before the step.
  uint64_t PlainStep(uint64_t n) noexcept {
    const uint64_t before = counts;
    counts = before + n;
    return before;
  }

  [[gnu::noinline]] void ReleaseShared() noexcept {
    if (SharedCounts().fetch_sub(Reference, std::memory_order_acq_rel) == Reference) Destroy();
  }
  [[gnu::noinline]] void ReleaseProducerSlow() noexcept {
    if (mainThreadOnly) {
      if ((counts >> 32) == 1 && phase < Completed) {
        // Keep this reference while abandoning: destroying the waiter may drop the last task.
        const Phase found = phase;
        phase = Abandoned;
        if (found == Waiting) waiter.destroy();
      }
      if (PlainStep(0 - (Producer | Reference)) == (Producer | Reference)) delete this;
      return;
    }
    if (claimed.load(std::memory_order_acquire)) {
      // Completed (or abandoned): nothing left to abandon, so one atomic step is enough.
      if (SharedCounts().fetch_sub(Producer | Reference, std::memory_order_acq_rel) == (Producer | Reference)) Destroy();
      return;
    }
    // Keep this reference while abandoning: destroying the waiter may drop the last task.
    if ((SharedCounts().fetch_sub(Producer, std::memory_order_acq_rel) >> 32) == 1) Abandon();
    ReleaseShared();
  }
  // A failure is freed on the main thread: the awaiter read it there, and the reference count of
  // an exception object is invisible to thread checkers, so a free elsewhere looks like a race.
  void Destroy() noexcept {
    if (error) {
      DisposeOnMainThread(std::shared_ptr<void>(this, [](void* state) { delete static_cast<SourceState*>(state); }));
      return;
    }
    delete this;
  }
  bool Claim() noexcept { return !claimed.exchange(true, std::memory_order_acq_rel); }
  // Publishes the claimed result and resumes the awaiter, if one waits.
  void Publish() noexcept {
    if (SharedPhase().exchange(Completed, std::memory_order_acq_rel) == Waiting) ResumeOnMainThread(waiter);
  }
  void Abandon() noexcept {
    if (!Claim()) return;
    if (SharedPhase().exchange(Abandoned, std::memory_order_acq_rel) == Waiting) DestroyOnMainThread(waiter);
  }
  bool WaitFound(Phase found, std::coroutine_handle<> awaiting) {
    if (found == Waiting) throw InvalidOperationException("a task can be awaited only once");
    if (found == Completed) return false;
    awaiting.destroy();  // abandoned
    return true;
  }
  [[gnu::noinline]] bool WaitShared(std::coroutine_handle<> awaiting) {
    // Only the main thread moves the phase to Waiting, so this check cannot race.
    if (SharedPhase().load(std::memory_order_acquire) == Waiting) return WaitFound(Waiting, awaiting);
    waiter = awaiting;
    Phase expected = Pending;
    if (SharedPhase().compare_exchange_strong(expected, Waiting, std::memory_order_acq_rel)) return true;
    return WaitFound(expected, awaiting);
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
    if (link_ != nullptr) ReleaseLink();
    if (error_) ReportIfUnobserved();
  }

  // Whether the operation has completed (with a result or a failure).
  bool IsCompleted() const {
    if (flags_ & Finished) return true;
    return (flags_ & OnSource) && Source()->IsCompleted();
  }
  // Whether this task refers to an operation at all.
  bool IsValid() const { return flags_ != 0; }

  // Lets the task run on without an awaiter ("started, not awaited"); the task becomes empty.
  void Detach() { Reset(); }

  // A task awaited as a temporary (`co_await Call()`) is its own awaiter: the awaiting coroutine
  // reaches it at its place in the frame, not through a stored reference (one dependent load less
  // on every await). A named task is awaited through Awaiter below.
  // A finished coroutine's outcome is already here: one flag, no call.
  bool await_ready() const {
    if (flags_ & Finished) return true;
    return SourceReady();
  }
  // Forced inline: g++ otherwise leaves it out of line, a call per suspension of every awaiter.
  [[gnu::always_inline]] bool await_suspend(std::coroutine_handle<> awaiting) { return Suspend(awaiting); }
  T await_resume() {
    if (flags_ & Finished) return TakeOwn();
    return TakeFromSource();
  }

  // The awaiter of a task named by an lvalue: refers to it where it is.
  class Awaiter {
   public:
    explicit Awaiter(Task& task) : task_(task) {}
    bool await_ready() const { return task_.await_ready(); }
    [[gnu::always_inline]] bool await_suspend(std::coroutine_handle<> awaiting) {
      return task_.await_suspend(awaiting);
    }
    T await_resume() { return task_.await_resume(); }

   private:
    Task& task_;
  };

 private:
  friend class Detail::Promise<T>;
  friend class TaskCompletionSource<T>;
  using State = Detail::SourceState<T>;
  using Slot = Detail::ResultSlot<T>;

  explicit Task(std::coroutine_handle<promise_type> coroutine) noexcept {
    link_ = coroutine.address();
    flags_ = OnFrame;
    coroutine.promise().task_ = this;
  }
  explicit Task(State* source) noexcept {
    link_ = source;
    flags_ = OnSource;
    source->AddRef();
  }

  std::coroutine_handle<promise_type> Frame() const { return std::coroutine_handle<promise_type>::from_address(link_); }
  State* Source() const { return static_cast<State*>(link_); }

  void MoveFrom(Task& other) noexcept {
    if constexpr (!std::is_void_v<T>) {
      if (other.value) {
        this->value.emplace(std::move(*other.value));
        other.value.reset();
      }
    }
    link_ = std::exchange(other.link_, nullptr);
    error_ = std::move(other.error_);
    other.error_ = nullptr;
    flags_ = std::exchange(other.flags_, 0);
    if ((flags_ & (OnFrame | Finished)) == OnFrame) Frame().promise().task_ = this;
  }

  // Lets go of the frame or the completion state: a parked frame is freed, a running one goes
  // on detached and frees itself when it ends.
  void ReleaseLink() noexcept {
    void* link = std::exchange(link_, nullptr);
    if (flags_ & OnSource) {
      static_cast<State*>(link)->Release();
      return;
    }
    auto frame = std::coroutine_handle<promise_type>::from_address(link);
    if (flags_ & Finished) {
      frame.destroy();
      return;
    }
    frame.promise().task_ = nullptr;
  }

  void Reset() noexcept {
    if (link_ != nullptr) ReleaseLink();
    if (error_) {
      ReportIfUnobserved();
      error_ = nullptr;
    }
    if constexpr (!std::is_void_v<T>) this->value.reset();
    flags_ = 0;
  }

  bool SourceReady() const {
    if (flags_ & OnSource) return Source()->IsCompleted();
    if (flags_ == 0) throw InvalidOperationException("awaiting an empty task");
    return false;
  }

  // Inline: a coroutine suspends here every time it waits.
  [[gnu::always_inline]] bool Suspend(std::coroutine_handle<> awaiting) {
    if (flags_ & OnSource) return Source()->Wait(awaiting);
    if (flags_ & Abandoned) {
      // The operation can never complete: the awaiting coroutine is destroyed, not resumed.
      awaiting.destroy();
      return true;
    }
    auto& promise = Frame().promise();
    if (promise.continuation_) throw InvalidOperationException("a task can be awaited only once");
    promise.continuation_ = awaiting;
    return true;
  }

  // The outcome of a finished coroutine, held here.
  T TakeOwn() {
    if (error_) {
      flags_ |= Observed;
      std::rethrow_exception(error_);
    }
    return Slot::Take();
  }
  T TakeFromSource() {
    State* source = Source();
    if (source->error) std::rethrow_exception(source->error);
    return source->Take();
  }
};

// Awaits a task named by an lvalue (a variable, an element, a captured task) where it is: g++ 12
// would otherwise try to copy it. Only lvalues of Task find this template: g++ 12 picks an
// operator co_await for a temporary even when it cannot bind one, so a temporary must find none
// (it is its own awaiter).
namespace Detail {
template <class T>
inline constexpr bool IsTask = false;
template <class T>
inline constexpr bool IsTask<Task<T>> = true;
}  // namespace Detail
template <class T>
  requires(std::is_lvalue_reference_v<T> && Detail::IsTask<std::remove_reference_t<T>>)
typename std::remove_reference_t<T>::Awaiter operator co_await(T&& task) noexcept {
  return typename std::remove_reference_t<T>::Awaiter(task);
}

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
