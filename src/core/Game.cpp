#include "core/Game.h"

#include "core/EventSystem.h"
#include "core/Hotfix.h"
#include "core/ObjectPool.h"
#include "core/Scene.h"
#include "core/TimerComponent.h"

#include <memory>

namespace OrvModel {

namespace {

struct Registry {
  Ref<class Scene> scene;
  std::unique_ptr<class EventSystem> eventSystem;
  std::unique_ptr<class ObjectPool> objectPool;
  std::unique_ptr<class Hotfix> hotfix;
};

Registry& Instance() {
  static Registry registry;
  return registry;
}

}  // namespace

Scene* Game::Scene() {
  auto& registry = Instance();
  if (!registry.scene) {
    registry.scene = MakeRef<class Scene>();
    // Through the factory, which creates the event system and the pool if they do not exist yet.
    registry.scene->AddComponent<TimerComponent>();
  }
  return registry.scene.get();
}

EventSystem* Game::EventSystem() {
  auto& registry = Instance();
  if (!registry.eventSystem) registry.eventSystem = std::make_unique<class EventSystem>();
  return registry.eventSystem.get();
}

ObjectPool* Game::ObjectPool() {
  auto& registry = Instance();
  if (!registry.objectPool) registry.objectPool = std::make_unique<class ObjectPool>();
  return registry.objectPool.get();
}

Hotfix* Game::Hotfix() {
  auto& registry = Instance();
  if (!registry.hotfix) registry.hotfix = std::make_unique<class Hotfix>();
  return registry.hotfix.get();
}

void Game::Close() {
  auto& registry = Instance();
  if (registry.scene) registry.scene->Dispose();
  // Moved out first: destructors that reach Game while the registry is being dropped find the
  // slot already empty instead of a half-destroyed object.
  auto eventSystem = std::move(registry.eventSystem);
  eventSystem.reset();
  auto scene = std::move(registry.scene);
  scene.reset();
  auto objectPool = std::move(registry.objectPool);
  objectPool.reset();
  auto hotfix = std::move(registry.hotfix);
  hotfix.reset();
}

}  // namespace OrvModel
