// The per-frame movement of N units walking toward far destinations: the framework's update pass
// running MoveComponentUpdateSystem on every unit, against a plain loop doing the same vector
// math on the same scene objects (read the world position, sum the velocity, check the distance
// left, write the new world position) with the velocities in a plain array. A third figure,
// RawArrays, does the math on bare position arrays without scene objects: what the scene graph's
// transforms cost on their own.
#include "BaselineReporter.h"

#include "core/ComponentFactory.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "platform/engine/loop/Time.h"
#include "platform/engine/scene/SceneManager.h"
#include "platform/engine/scene/SceneObject.h"
#include "scene/SceneTypes.h"
#include "scene/unit/MoveComponent.h"
#include "scene/unit/Unit.h"

#include <glm/glm.hpp>

#include <vector>

using namespace OrvModel;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kSpeed = 2.0f;

struct Field {
  std::vector<Unit*> units;
  std::vector<Engine::SceneObject*> objects;
  std::vector<glm::vec3> velocity;
  std::vector<glm::vec3> dest;
};

// N units under /Global/Unit, each walking toward a point 10,000 units away (no one arrives).
Field Populate(int64_t count) {
  Game::Close();
  Engine::SceneManager::Reset();
  Game::EventSystem()->Add(DLLType::Model, SceneComponentTypes());
  auto* folder = Engine::SceneObject::Create("Unit", Engine::SceneObject::Create("Global"));
  Field field;
  for (int64_t i = 0; i < count; ++i) {
    auto* object = Engine::SceneObject::Create("Skeleton", folder);
    object->localPosition = {static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100)};
    auto* unit = ComponentFactory::CreateWithId<Unit>(i + 1);
    unit->SetSceneObject(object);
    auto* move = unit->AddComponent<MoveComponent>();
    const glm::vec3 dest = object->localPosition + glm::normalize(glm::vec3(1.0f, 0.0f, 2.0f)) * 10'000.0f;
    move->MoveToDest(dest, kSpeed);
    field.units.push_back(unit);
    field.objects.push_back(object);
    field.velocity.push_back(move->Speed());
    field.dest.push_back(dest);
  }
  Engine::Time::BeginFrame(kFrame);
  Game::EventSystem()->Update();  // the start pass and the first swap
  return field;
}

void Finish(benchmark::State& state) {
  state.counters["items"] = static_cast<double>(state.range(0));
  Game::Close();
  Engine::SceneManager::Reset();
}

void OrvMoveUnits(benchmark::State& state) {
  Field field = Populate(state.range(0));
  for (auto _ : state) {
    Engine::Time::BeginFrame(kFrame);
    Game::EventSystem()->Update();
  }
  benchmark::DoNotOptimize(field.objects.back()->localPosition);
  Finish(state);
}

void BaselineMoveUnits(benchmark::State& state) {
  Field field = Populate(state.range(0));
  const size_t count = field.objects.size();
  for (auto _ : state) {
    Engine::Time::BeginFrame(kFrame);
    const float delta = Engine::Time::deltaTime();
    for (size_t i = 0; i < count; ++i) {
      Engine::SceneObject* object = field.objects[i];
      const glm::vec3 velocity = field.velocity[i];
      if (glm::dot(velocity, velocity) < 9.9999994e-11f) continue;
      const glm::vec3 step = velocity * delta;
      const glm::vec3 position = object->Position();
      const float remaining = glm::length(field.dest[i] - position);
      if (remaining < 0.1f || remaining <= glm::length(step)) {
        object->SetPosition(field.dest[i]);
        continue;
      }
      object->SetPosition(position + step);
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(field.objects.back()->localPosition);
  Finish(state);
}

void RawArraysMoveUnits(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  std::vector<glm::vec3> position(count), velocity(count), dest(count);
  for (size_t i = 0; i < count; ++i) {
    position[i] = {static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100)};
    velocity[i] = glm::normalize(glm::vec3(1.0f, 0.0f, 2.0f)) * kSpeed;
    dest[i] = position[i] + glm::normalize(glm::vec3(1.0f, 0.0f, 2.0f)) * 10'000.0f;
  }
  for (auto _ : state) {
    Engine::Time::BeginFrame(kFrame);
    const float delta = Engine::Time::deltaTime();
    for (size_t i = 0; i < count; ++i) {
      const glm::vec3 step = velocity[i] * delta;
      const float remaining = glm::length(dest[i] - position[i]);
      if (remaining < 0.1f || remaining <= glm::length(step)) {
        position[i] = dest[i];
        continue;
      }
      position[i] += step;
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(position.back());
  state.counters["items"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(OrvMoveUnits)->Arg(1'000)->Arg(10'000)->Arg(100'000);
BENCHMARK(BaselineMoveUnits)->Arg(1'000)->Arg(10'000)->Arg(100'000);
BENCHMARK(RawArraysMoveUnits)->Arg(1'000)->Arg(10'000)->Arg(100'000);

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
