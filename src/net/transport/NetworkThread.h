#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace OrvModel {

// The one I/O thread of the process: an io_context run by one std::thread. Every socket object
// lives on it; the main thread only posts work to it, and completions come back through the
// main-thread context. The thread starts on the first Post and runs until Stop(), which closes
// every registered socket, lets the cancelled operations complete and joins it; the next Post
// starts it again. It is stopped for good at process exit.
class NetworkThread {
 public:
  // Something that owns sockets on the I/O thread and closes them when the thread stops.
  class IoObject {
   public:
    virtual ~IoObject() = default;
    // I/O thread: closes the sockets (their pending operations complete as aborted) and
    // unregisters. Called at most once by Stop(); must tolerate being already closed.
    virtual void CloseOnIoThread() noexcept = 0;
  };

  // The io_context socket objects are created on (they must only be used on the I/O thread).
  static boost::asio::io_context& Context() { return Instance().context_; }

  // Runs `work` on the I/O thread, starting the thread when it is not running. Main thread.
  template <class F>
  static void Post(F&& work) {
    NetworkThread& self = Instance();
    if (!self.running_.load(std::memory_order_acquire)) self.Start();
    boost::asio::post(self.context_, std::forward<F>(work));
  }

  // I/O thread: `object` is closed by the next Stop() unless unregistered before.
  static void Register(IoObject* object);
  static void Unregister(IoObject* object);

  // Closes every registered object, waits until every operation in flight has completed (their
  // completions are queued to the main-thread context, to be drained by the caller) and joins
  // the thread. Does nothing when it is not running. Main thread.
  static void Stop();
  // Whether the thread is running.
  static bool IsRunning() { return Instance().running_.load(std::memory_order_acquire); }
  // Whether the caller is the I/O thread.
  static bool IsIoThread() { return std::this_thread::get_id() == Instance().threadId_.load(); }

 private:
  NetworkThread() = default;
  ~NetworkThread();
  static NetworkThread& Instance();
  void Start();
  void CloseAll() noexcept;
  // Runs handlers until stopped, polling for a while after each burst before blocking.
  void Serve();
  // How long the thread keeps polling after its last handler before it blocks.
  static constexpr std::chrono::microseconds kSpinAfterWork{50};

  boost::asio::io_context context_{1};
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<std::thread::id> threadId_{};
  std::vector<IoObject*> objects_;  // I/O thread only
};

}  // namespace OrvModel
