#include "net/transport/NetworkThread.h"

#include "core/Log.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace OrvModel {

NetworkThread& NetworkThread::Instance() {
  // Destroyed at exit, after every object constructed before its first use; the destructor
  // stops the thread before the io_context goes away.
  static NetworkThread instance;
  return instance;
}

NetworkThread::~NetworkThread() { Stop(); }

void NetworkThread::Start() {
  if (running_.load(std::memory_order_acquire)) return;
  context_.restart();
  guard_.emplace(boost::asio::make_work_guard(context_));
  thread_ = std::thread([this] {
    threadId_.store(std::this_thread::get_id());
    for (;;) {
      try {
        Serve();
        break;
      } catch (...) {
        // A handler that throws is a fault of ours; keep the thread serving the others.
        Log::Error(std::current_exception());
      }
    }
    threadId_.store(std::thread::id());
  });
  running_.store(true, std::memory_order_release);
}

void NetworkThread::Serve() {
  // After handling work the thread keeps polling for a short while before it blocks: a reply or
  // the next packet of a burst usually follows within microseconds, and a blocked thread would
  // first have to be woken by the kernel. Idle connections cost nothing once the spin ends.
  using Clock = std::chrono::steady_clock;
  auto lastWork = Clock::now();
  for (;;) {
    if (context_.poll() > 0) {
      lastWork = Clock::now();
      continue;
    }
    if (context_.stopped()) return;
    if (Clock::now() - lastWork < kSpinAfterWork) {
      std::this_thread::yield();
      continue;
    }
    if (context_.run_one() == 0) return;  // blocks until work arrives; 0 once stopped
    lastWork = Clock::now();
  }
}

void NetworkThread::Register(IoObject* object) { Instance().objects_.push_back(object); }

void NetworkThread::Unregister(IoObject* object) { std::erase(Instance().objects_, object); }

void NetworkThread::CloseAll() noexcept {
  // Closing unregisters: walk a copy.
  std::vector<IoObject*> objects;
  objects.swap(objects_);
  for (IoObject* object : objects) object->CloseOnIoThread();
}

void NetworkThread::Stop() {
  NetworkThread& self = Instance();
  if (!self.running_.load(std::memory_order_acquire)) return;
  boost::asio::post(self.context_, [&self] { self.CloseAll(); });
  // With the guard gone, run() returns once the queue is empty and no operation is pending.
  self.guard_.reset();
  self.thread_.join();
  self.running_.store(false, std::memory_order_release);
}

}  // namespace OrvModel
