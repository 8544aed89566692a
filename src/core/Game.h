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
  static class Scene* Scene();
  // The event system (lifecycle systems, events, instance table).
  static class EventSystem* EventSystem();
  // The component pool.
  static class ObjectPool* ObjectPool();
  // The gameplay-module host.
  static class Hotfix* Hotfix();

  // Disposes the root scene (if any), then drops the event system, root scene, pool and host.
  static void Close();
};

}  // namespace OrvModel
