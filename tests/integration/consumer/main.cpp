// Registers a component type with one update system, runs three frames through the start-up
// object and checks that the system ran in each.
#include "core/ComponentFactory.h"
#include "core/FrameLoop.h"
#include "core/Scene.h"
#include "orv/Model.h"

#include <cstdio>

namespace {

class Counter : public OrvModel::Component {
 public:
  int frames = 0;
};

class CounterUpdateSystem : public OrvModel::UpdateSystem<Counter> {
 public:
  void Update(Counter* self) override { ++self->frames; }
};

}  // namespace

int main() {
  OrvModel::Assembly model = OrvModel::CreateModelAssembly();
  model.Register<CounterUpdateSystem>(OrvModel::ObjectSystemAttribute());
  OrvModel::Game::EventSystem()->Add(OrvModel::DLLType::Model, std::move(model));

  auto* counter = OrvModel::Game::Scene()->AddComponent<Counter>();
  OrvModel::FrameLoop init;
  for (int i = 0; i < 3; ++i) {
    init.Update();
    init.LateUpdate();
  }
  const int frames = counter->frames;
  init.OnApplicationQuit();
  std::printf("consumer: %d frames\n", frames);
  return frames == 3 ? 0 : 1;
}
