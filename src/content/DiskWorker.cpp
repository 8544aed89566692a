#include "content/DiskWorker.h"

#include "core/TaskCompletionSource.h"

#include <algorithm>
#include <utility>

namespace OrvModel {

struct DiskWorker::Job {
  std::function<void()> work;  // freed by the thread that ran it
  std::exception_ptr error;    // written before the job is handed to finished_
  TaskCompletionSource<> done;  // main thread only
};

DiskWorker::DiskWorker(std::size_t threads) {
  threads_.reserve(std::max<std::size_t>(threads, 1));
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) threads_.emplace_back([this] { Work(); });
}

DiskWorker::~DiskWorker() {
  std::deque<std::shared_ptr<Job>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queued_);
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
  // The completion sources go with the jobs, on the main thread: their awaiters are abandoned.
  dropped.clear();
  finished_.clear();
}

Task<> DiskWorker::Run(std::function<void()> work) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  Task<> task = job->done.GetTask();
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(job));
  }
  ++pending_;
  wake_.notify_one();
  return task;
}

void DiskWorker::Poll() {
  std::vector<std::shared_ptr<Job>> finished;
  {
    std::lock_guard lock(mutex_);
    if (finished_.empty()) return;
    finished.swap(finished_);
  }
  pending_ -= finished.size();
  // Completing resumes awaiters at once; they may queue more work (outside the lock).
  for (auto& job : finished) {
    if (job->error) {
      job->done.TrySetException(job->error);
    } else {
      job->done.TrySetResult();
    }
  }
}

std::size_t DiskWorker::Pending() const { return pending_; }

void DiskWorker::Work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      if (stopping_) return;
      job = std::move(queued_.front());
      queued_.pop_front();
    }
    try {
      job->work();
    } catch (...) {
      job->error = std::current_exception();
    }
    job->work = nullptr;
    std::lock_guard lock(mutex_);
    finished_.push_back(std::move(job));
  }
}

}  // namespace OrvModel
