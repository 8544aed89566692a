// Starting and firing 1,000,000 timers spread over 1,000 due times, against inserting and erasing
// the same keys in a plain ordered map of vectors (all pending at once, and rolling); and an idle Update (timers pending, none due)
// against one clock read and one comparison.
#include "BaselineReporter.h"

#include "core/CoreTypes.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "core/TimeHelper.h"
#include "core/TimerComponent.h"

#include <map>
#include <vector>

using namespace OrvModel;

namespace {

constexpr int64_t Timers = 1'000'000;
constexpr int64_t DueTimes = 1'000;

TimerComponent* FreshTable() {
  Game::Close();
  Game::EventSystem()->Add(DLLType::Model, CoreTypes());
  return Game::Scene()->GetComponent<TimerComponent>();
}

// Arg 0: all 1,000,000 timers pending at once, then fired by one Update.
// Arg 1: 1,000 frames of 1,000 timers each, one due time per frame, fired by that frame's Update
// (1,000 pending at a time, as in a running game).
void OrvStartAndFire(benchmark::State& state) {
  TimerComponent* timers = FreshTable();
  const bool rolling = state.range(0) == 1;
  int64_t base = TimeHelper::Now() + 1'000'000;
  int64_t now = base;
  TimeHelper::SetClockSource([&now] { return now * 10'000; });
  for (auto _ : state) {
    now = base;
    if (rolling) {
      for (int64_t due = 0; due < DueTimes; ++due) {
        for (int64_t i = 0; i < Timers / DueTimes; ++i) timers->WaitTillAsync(base + due).Detach();
        now = base + due;
        timers->Update();
      }
    } else {
      for (int64_t i = 0; i < Timers; ++i) timers->WaitTillAsync(base + i % DueTimes).Detach();
      now = base + DueTimes;
      timers->Update();
    }
    if (!timers->timers.empty()) state.SkipWithError("timers left pending");
    base += DueTimes;
  }
  TimeHelper::SetClockSource(nullptr);
  state.counters["items"] = static_cast<double>(Timers);
  Game::Close();
}

void BaselineStartAndFire(benchmark::State& state) {
  const bool rolling = state.range(0) == 1;
  int64_t base = 1'000'000;
  int64_t id = 0;
  int64_t fired = 0;
  std::map<int64_t, std::vector<int64_t>> table;
  auto fireUpTo = [&](int64_t now) {
    while (!table.empty() && table.begin()->first <= now) {
      for (int64_t timer : table.begin()->second) fired += timer & 1;
      table.erase(table.begin());
    }
  };
  for (auto _ : state) {
    if (rolling) {
      for (int64_t due = 0; due < DueTimes; ++due) {
        for (int64_t i = 0; i < Timers / DueTimes; ++i) table[base + due].push_back(++id);
        fireUpTo(base + due);
      }
    } else {
      for (int64_t i = 0; i < Timers; ++i) table[base + i % DueTimes].push_back(++id);
      fireUpTo(base + DueTimes);
    }
    base += DueTimes;
  }
  benchmark::DoNotOptimize(fired);
  state.counters["items"] = static_cast<double>(Timers);
}

void OrvIdleUpdate(benchmark::State& state) {
  TimerComponent* timers = FreshTable();
  for (int i = 0; i < 1000; ++i) timers->WaitAsync(3'600'000 + i).Detach();
  timers->Update();  // sets minTime to the first pending due time
  for (auto _ : state) timers->Update();
  Game::Close();
}

void BaselineIdleUpdate(benchmark::State& state) {
  const int64_t minTime = TimeHelper::Now() + 3'600'000;
  for (auto _ : state) {
    const bool due = TimeHelper::Now() >= minTime;
    benchmark::DoNotOptimize(due);
  }
}

}  // namespace

BENCHMARK(OrvStartAndFire)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineStartAndFire)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OrvIdleUpdate);
BENCHMARK(BaselineIdleUpdate);

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
