#pragma once

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <functional>
#include <thread>

namespace OrvModel {

// The main-thread context: a lock-free multi-producer queue of callbacks that any thread may post
// to and that the main thread drains once per frame, first thing in the frame. Once installed,
// every awaited operation that completes on another thread resumes its awaiter through it.
// Order is first-in first-out per posting thread.
class OneThreadSynchronizationContext {
 public:
  using Callback = std::function<void()>;

  OneThreadSynchronizationContext() = default;
  OneThreadSynchronizationContext(const OneThreadSynchronizationContext&) = delete;
  OneThreadSynchronizationContext& operator=(const OneThreadSynchronizationContext&) = delete;
  // Uninstalls itself if installed; callbacks still queued are dropped.
  ~OneThreadSynchronizationContext();

  // From any thread: queues a call of callback(state). Never runs it inside Post.
  void Post(std::function<void(void*)> callback, void* state);
  // From any thread: queues the action itself.
  void Add(Callback action);
  // Main thread: runs queued callbacks, oldest first, until the queue is empty; callbacks posted
  // meanwhile run in the same call. An exception from a callback leaves at once, the rest stay
  // queued for the next drain.
  void Update();

  // Makes this the process's main-thread context, with the calling thread as the main thread.
  void Install();
  // The installed context, or null.
  static OneThreadSynchronizationContext* Current();
  // Whether the calling thread is the one that installed this context.
  bool IsMainThread() const { return std::this_thread::get_id() == mainThread_.load(std::memory_order_acquire); }

 private:
  moodycamel::ConcurrentQueue<Callback> queue;
  std::atomic<std::thread::id> mainThread_{};
};

}  // namespace OrvModel
