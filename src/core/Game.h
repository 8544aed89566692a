#pragma once

namespace OrvModel {

class Scene;
class EventSystem;
class ObjectPool;
class Hotfix;

// The process-wide registry of the four framework singletons. Each is created on first access
// and kept until Close(). Main thread only.
class Game {
 public:
  // The root entity; every global component is a child of it. Built directly (not pooled, not
  // registered); a TimerComponent is added to it when it is created.
  static class Scene* Scene() { return scene_ != nullptr ? scene_ : CreateScene(); }
  // The event system (lifecycle systems, events, instance table).
  static class EventSystem* EventSystem() { return eventSystem_ != nullptr ? eventSystem_ : CreateEventSystem(); }
  // The component pool.
  static class ObjectPool* ObjectPool() { return objectPool_ != nullptr ? objectPool_ : CreateObjectPool(); }
  // The gameplay-module host.
  static class Hotfix* Hotfix() { return hotfix_ != nullptr ? hotfix_ : CreateHotfix(); }

  // Disposes the root scene (if any), then drops the event system, root scene, pool and host.
  static void Close();

 private:
  static class Scene* CreateScene();
  static class EventSystem* CreateEventSystem();
  static class ObjectPool* CreateObjectPool();
  static class Hotfix* CreateHotfix();
  // The registry's objects while they exist (the accessors run many times a frame).
  static inline class Scene* scene_ = nullptr;
  static inline class EventSystem* eventSystem_ = nullptr;
  static inline class ObjectPool* objectPool_ = nullptr;
  static inline class Hotfix* hotfix_ = nullptr;
};

}  // namespace OrvModel
