#pragma once

#include "core/Task.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace OrvModel {

// A few background threads for file work that would stall the main thread (digests of downloaded
// bodies, writes flushed to disk). The work itself must not touch framework state. Completions are
// handed back by Poll(), which the owner calls once per frame on the main thread, so awaiters always
// resume on the main thread, with or without an installed main-thread context.
class DiskWorker {
 public:
  // Starts the given number of threads (at least one).
  explicit DiskWorker(std::size_t threads);
  DiskWorker(const DiskWorker&) = delete;
  DiskWorker& operator=(const DiskWorker&) = delete;
  // Lets running work finish, drops work not yet started and joins the threads. Awaiters of work
  // not handed back yet are abandoned (destroyed without resuming). Main thread.
  ~DiskWorker();

  // Queues work; the task completes (at a later Poll) when it has run, with its exception if it
  // threw. Main thread.
  Task<> Run(std::function<void()> work);
  // Completes the tasks of finished work, oldest first. Main thread.
  void Poll();
  // Work queued, running or finished but not yet handed back by Poll.
  std::size_t Pending() const;

 private:
  struct Job;
  void Work();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;                   // guarded by mutex_
  std::deque<std::shared_ptr<Job>> queued_;    // guarded by mutex_
  std::vector<std::shared_ptr<Job>> finished_;  // guarded by mutex_
  std::size_t pending_ = 0;                  // main thread only
  std::vector<std::thread> threads_;
};

}  // namespace OrvModel
