// One update pass and one late-update pass over N registered components with one trivial system
// each, against a plain loop calling the same virtual system entry over a vector of the same objects.
#include "BaselineReporter.h"

#include "core/ComponentFactory.h"
#include "core/Game.h"
#include "core/Scene.h"

#include <cstdint>
#include <vector>

using namespace OrvModel;

namespace {

class Ticking : public Component {
 public:
  int64_t updates = 0;
  int64_t lateUpdates = 0;
};

class TickingUpdateSystem : public UpdateSystem<Ticking> {
 public:
  void Update(Ticking* self) override { ++self->updates; }
};

class TickingLateUpdateSystem : public LateUpdateSystem<Ticking> {
 public:
  void LateUpdate(Ticking* self) override { ++self->lateUpdates; }
};

// Both systems are registered before any component is created. The returned pointers serve the
// baseline's loops and the final reads; callers close the game when done and must not use them
// afterwards.
std::vector<Ticking*> Populate(int64_t count) {
  Game::Close();
  Assembly module("Bench");
  module.Register<TickingUpdateSystem>(ObjectSystemAttribute()).Register<TickingLateUpdateSystem>(ObjectSystemAttribute());
  Game::EventSystem()->Add(DLLType::Model, std::move(module));
  std::vector<Ticking*> all;
  all.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) all.push_back(ComponentFactory::Create<Ticking>());
  Game::EventSystem()->Update();  // the start pass and the first swap
  Game::EventSystem()->LateUpdate();
  return all;
}

void OrvFramePasses(benchmark::State& state) {
  const auto all = Populate(state.range(0));
  for (auto _ : state) {
    Game::EventSystem()->Update();
    Game::EventSystem()->LateUpdate();
  }
  // Reads the last component, so the count must be at least 1; the smallest registered argument is
  // 1,000.
  benchmark::DoNotOptimize(all.back()->updates);
  state.counters["items"] = static_cast<double>(state.range(0));
  Game::Close();
}

void BaselineFramePasses(benchmark::State& state) {
  // Uses the same set-up as the measured passes, so both sides walk components created in the same
  // way.
  const auto all = Populate(state.range(0));
  TickingUpdateSystem update;
  TickingLateUpdateSystem late;
  IUpdateSystem* updateEntry = &update;
  ILateUpdateSystem* lateEntry = &late;
  // Hides what the two pointers refer to from the optimiser, so that the calls below stay virtual
  // instead of being resolved and inlined.
  benchmark::DoNotOptimize(updateEntry);
  benchmark::DoNotOptimize(lateEntry);
  for (auto _ : state) {
    for (Ticking* t : all) updateEntry->Run(t);
    // A second loop, so that every update comes before the first late update, as in two separate
    // passes.
    for (Ticking* t : all) lateEntry->Run(t);
    // Makes the compiler treat the counters as observed after each iteration, so it cannot merge
    // increments across iterations.
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(all.back()->updates);
  // Counts components, not calls: with 1,000 components an iteration makes 2,000 system calls.
  state.counters["items"] = static_cast<double>(state.range(0));
  Game::Close();
}

}  // namespace

BENCHMARK(OrvFramePasses)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000);
BENCHMARK(BaselineFramePasses)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000);

int main(int argc, char** argv) {
  OrvBench::WarmUp();
  return OrvBench::RunWithBaselines(argc, argv);
}
