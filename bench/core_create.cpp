// Creating and disposing a component through the factory and the pool, against new/delete of
// the same type.
#include "BaselineReporter.h"

#include "core/ComponentFactory.h"
#include "core/Game.h"

using namespace OrvModel;

namespace {

class Pooled : public Component {
 public:
  int64_t payload[4] = {};
};

class PooledAwakeSystem : public AwakeSystem<Pooled> {
 public:
  void Awake(Pooled* self) override { self->payload[0] = 1; }
};

// Closes the earlier game before registering, so that the awake system is added to the event
// system the benchmark then uses.
void Prepare() {
  Game::Close();
  Assembly module("Bench");
  module.Register<PooledAwakeSystem>(ObjectSystemAttribute());
  Game::EventSystem()->Add(DLLType::Model, std::move(module));
}

void OrvCreateDispose(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    Pooled* p = ComponentFactory::Create<Pooled>();
    benchmark::DoNotOptimize(p);
    // Disposing inside the loop lets the pool hand the object out again, so the loop measures
    // reuse after the first turn.
    p->Dispose();
  }
  Game::Close();
}

void BaselineCreateDispose(benchmark::State& state) {
  for (auto _ : state) {
    Ref<Pooled> p(new Pooled());
    // Does by hand the one write that PooledAwakeSystem makes, to keep the work equal on both
    // sides.
    p->payload[0] = 1;
    benchmark::DoNotOptimize(p.get());
  }
}

}  // namespace

BENCHMARK(OrvCreateDispose);
BENCHMARK(BaselineCreateDispose);

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
