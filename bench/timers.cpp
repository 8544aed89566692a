// Starting and firing 1,000,000 timers spread over 1,000 due times, against one node per timer in
// a plain ordered multimap keyed by due time (all pending at once, and rolling); and an idle Update
// (timers pending, none due) against one clock read and one comparison.
#include "BaselineReporter.h"

#include "core/CoreTypes.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "core/TimeHelper.h"
#include "core/TimerComponent.h"

#include <cstdint>
#include <functional>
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

// Arg N > 0: N timers pending at once over 1,000 due times, then fired by one Update.
// Arg 0: 1,000 frames of 1,000 timers each, one due time per frame, fired by that frame's Update
// (1,000 pending at a time, as in a running game).
void OrvStartAndFire(benchmark::State& state) {
  TimerComponent* timers = FreshTable();
  const bool rolling = state.range(0) == 0;
  const int64_t pending = rolling ? Timers : state.range(0);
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
      for (int64_t i = 0; i < pending; ++i) timers->WaitTillAsync(base + i % DueTimes).Detach();
      now = base + DueTimes;
      timers->Update();
    }
    if (!timers->timers.empty()) state.SkipWithError("timers left pending");
    base += DueTimes;
  }
  TimeHelper::SetClockSource(nullptr);
  state.counters["items"] = static_cast<double>(pending);
  Game::Close();
}

// The plain way to hold timers: one node per timer (its id and its callback) in an ordered
// multimap keyed by due time, fired by walking it from the front.
void BaselineStartAndFire(benchmark::State& state) {
  const bool rolling = state.range(0) == 0;
  const int64_t pending = rolling ? Timers : state.range(0);
  int64_t base = 1'000'000;
  int64_t id = 0;
  int64_t fired = 0;
  struct Timer {
    int64_t id;
    std::function<void()> callback;
  };
  std::multimap<int64_t, Timer> table;
  auto fireUpTo = [&](int64_t now) {
    while (!table.empty() && table.begin()->first <= now) {
      auto node = table.extract(table.begin());
      node.mapped().callback();
    }
  };
  for (auto _ : state) {
    if (rolling) {
      for (int64_t due = 0; due < DueTimes; ++due) {
        for (int64_t i = 0; i < Timers / DueTimes; ++i) table.emplace(base + due, Timer{++id, [&fired] { ++fired; }});
        fireUpTo(base + due);
      }
    } else {
      for (int64_t i = 0; i < pending; ++i) table.emplace(base + i % DueTimes, Timer{++id, [&fired] { ++fired; }});
      fireUpTo(base + DueTimes);
    }
    if (!table.empty()) state.SkipWithError("timers left pending");
    base += DueTimes;
  }
  benchmark::DoNotOptimize(fired);
  state.counters["items"] = static_cast<double>(pending);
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

BENCHMARK(OrvStartAndFire)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineStartAndFire)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(OrvIdleUpdate);
BENCHMARK(BaselineIdleUpdate);

int main(int argc, char** argv) {
  OrvBench::WarmUp();
  return OrvBench::RunWithBaselines(argc, argv);
}
