// Awaiting an already completed task, and a suspend + resume through a completion source, against
// calling the same continuation as a plain std::function.
#include "BaselineReporter.h"

#include "core/TaskCompletionSource.h"

#include <functional>

using namespace OrvModel;

namespace {

int64_t sum = 0;

Task<int> Immediate(int value) { co_return value; }

// One iteration: a call that completes at once, awaited without suspending.
Task<> AwaitCompleted(int value) { sum += co_await Immediate(value); }

void OrvAwaitCompleted(benchmark::State& state) {
  for (auto _ : state) AwaitCompleted(1).Detach();
  benchmark::DoNotOptimize(sum);
}

void BaselineAwaitCompleted(benchmark::State& state) {
  std::function<int(int)> immediate = [](int value) { return value; };
  std::function<void(int)> continuation = [&](int value) { sum += immediate(value); };
  benchmark::DoNotOptimize(continuation);
  for (auto _ : state) continuation(1);
  benchmark::DoNotOptimize(sum);
}

TaskCompletionSource<int>* pending = nullptr;

// Waits on a new completion source again and again; each SetResult resumes it once. `mainThread`:
// sources that only the main thread touches (no atomic operations).
Task<> Loop(bool mainThread) {
  for (;;) {
    TaskCompletionSource<int> source = mainThread ? TaskCompletionSource<int>::ForMainThread() : TaskCompletionSource<int>();
    pending = &source;
    sum += co_await source.GetTask();
  }
}

void OrvSuspendResume(benchmark::State& state) {
  Task<> loop = Loop(state.range(0) == 1);
  for (auto _ : state) pending->SetResult(1);
  benchmark::DoNotOptimize(sum);
  loop.Detach();
  // The loop waits on its last source, owned by its own frame: dropping it is not possible from
  // here, so the frame is left for the process to reclaim at exit.
}

void BaselineSuspendResume(benchmark::State& state) {
  std::function<void(int)> continuation;
  for (auto _ : state) {
    continuation = [](int value) { sum += value; };
    continuation(1);
  }
  benchmark::DoNotOptimize(sum);
}

}  // namespace

BENCHMARK(OrvAwaitCompleted);
BENCHMARK(BaselineAwaitCompleted);
// Arg 0: a source that may be completed from any thread; Arg 1: a main-thread source.
BENCHMARK(OrvSuspendResume)->Arg(0)->Arg(1);
BENCHMARK(BaselineSuspendResume)->Arg(0)->Arg(1);

int main(int argc, char** argv) {
  OrvBench::WarmUp();
  return OrvBench::RunWithBaselines(argc, argv);
}
