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

Scene* Game::CreateScene() {
  auto& registry = Instance();
  if (!registry.scene) {
    registry.scene = MakeRef<class Scene>();
    scene_ = registry.scene.get();
    // Through the factory, which creates the event system and the pool if they do not exist yet.
    registry.scene->AddComponent<TimerComponent>();
  }
  return scene_ = registry.scene.get();
}

EventSystem* Game::CreateEventSystem() {
  auto& registry = Instance();
  if (!registry.eventSystem) registry.eventSystem = std::make_unique<class EventSystem>();
  return eventSystem_ = registry.eventSystem.get();
}

ObjectPool* Game::CreateObjectPool() {
  auto& registry = Instance();
  if (!registry.objectPool) registry.objectPool = std::make_unique<class ObjectPool>();
  return objectPool_ = registry.objectPool.get();
}

Hotfix* Game::CreateHotfix() {
  auto& registry = Instance();
  if (!registry.hotfix) registry.hotfix = std::make_unique<class Hotfix>();
  return hotfix_ = registry.hotfix.get();
}

void Game::Close() {
  auto& registry = Instance();
  if (registry.scene) registry.scene->Dispose();
  // Moved out first: destructors that reach Game while the registry is being dropped find the
  // slot already empty instead of a half-destroyed object.
  auto eventSystem = std::move(registry.eventSystem);
  eventSystem_ = nullptr;
  eventSystem.reset();
  auto scene = std::move(registry.scene);
  scene_ = nullptr;
  scene.reset();
  auto objectPool = std::move(registry.objectPool);
  objectPool_ = nullptr;
  objectPool.reset();
  auto hotfix = std::move(registry.hotfix);
  hotfix_ = nullptr;
  hotfix.reset();
}

}  // namespace OrvModel
