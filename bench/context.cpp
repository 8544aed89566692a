// Posting callbacks from 1 and 4 producer threads to the main-thread context while one thread
// drains it, against the raw lock-free queue enqueuing and dequeuing the same callbacks (which
// keeps one sub-queue per producer, so it does not order posts across threads), and against
// the plain way of keeping that order: one locked double-ended queue.
#include "BaselineReporter.h"

#include "core/OneThreadSynchronizationContext.h"

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace OrvModel;

namespace {

constexpr int64_t PerProducer = 200'000;

// Runs `producers` threads that each post PerProducer callbacks while this thread drains.
template <class PostFn, class DrainFn>
void Run(benchmark::State& state, PostFn post, DrainFn drain, std::atomic<int64_t>& done) {
  const auto producers = static_cast<int>(state.range(0));
  const int64_t total = PerProducer * producers;
  for (auto _ : state) {
    done.store(0);
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
      threads.emplace_back([&] {
        for (int64_t i = 0; i < PerProducer; ++i) post();
      });
    }
    while (done.load(std::memory_order_relaxed) < total) drain();
    for (auto& t : threads) t.join();
  }
  state.SetItemsProcessed(state.iterations() * total);
  state.counters["items"] = static_cast<double>(total);
}

void OrvContextPosts(benchmark::State& state) {
  OneThreadSynchronizationContext context;
  std::atomic<int64_t> done{0};
  Run(
      state, [&] { context.Add([&done] { done.fetch_add(1, std::memory_order_relaxed); }); },
      [&] { context.Update(); }, done);
}

void BaselineContextPosts(benchmark::State& state) {
  moodycamel::ConcurrentQueue<std::function<void()>> queue;
  std::atomic<int64_t> done{0};
  std::function<void()> callback;
  Run(
      state, [&] { queue.enqueue([&done] { done.fetch_add(1, std::memory_order_relaxed); }); },
      [&] {
        while (queue.try_dequeue(callback)) callback();
      },
      done);
}

// The same first-in first-out order for all threads, the plain way: a mutex around a deque,
// drained by swapping the deque out.
void BaselineContextPostsInOneOrder(benchmark::State& state) {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  std::deque<std::function<void()>> draining;
  std::atomic<int64_t> done{0};
  Run(
      state,
      [&] {
        std::function<void()> callback = [&done] { done.fetch_add(1, std::memory_order_relaxed); };
        std::lock_guard lock(mutex);
        queue.push_back(std::move(callback));
      },
      [&] {
        for (;;) {
          {
            std::lock_guard lock(mutex);
            if (queue.empty()) return;
            draining.swap(queue);
          }
          for (auto& callback : draining) callback();
          draining.clear();
        }
      },
      done);
}

}  // namespace

BENCHMARK(OrvContextPosts)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineContextPosts)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OrvContextPosts)->Name("OrvContextPostsInOneOrder")->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineContextPostsInOneOrder)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
