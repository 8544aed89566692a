#pragma once

#include "core/Component.h"
#include "core/TypeInfo.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace OrvModel {

namespace Detail {

// One entry of a per-frame queue: an instance id, with the instance registered under it (pinned,
// so the pass checks registration and disposal without a table lookup).
struct QueuedComponent {
  int64_t id;
  PinnedRef<Component> component;
};
using PassQueue = std::vector<QueuedComponent>;

// Where a pass stands in its queue. The event system hands a system the run of queued components
// of its type that starts at `next`; the system walks it and gives back the first entry it left.
struct PassWalk {
  PassQueue* queue;
  size_t next;  // the entry to look at next
  size_t kept;  // entries carried to the next pass so far (compacted to the front)
  const TypeInfo* type;         // the type whose run is walked
  const uint64_t* generation;   // the registry generation, bumped by every rebuild
  uint64_t startGeneration;     // its value when the run started
  const uint64_t* changes;      // bumped by every registration and rebuild (queues may have grown)
};

// Reads the fields of a component that the passes check.
struct PassAccess {
  // Registered under this id (absent ids and re-fetched instances drop out) and not disposed
  // (disposal clears the registered id; queued ids are never 0).
  static bool IsLive(const QueuedComponent& entry) { return entry.component.get()->registeredId_ == entry.id; }
  // Set when the component registered.
  static const TypeInfo* TypeOf(const Component* component) { return component->type_; }
};

// Logs a failure of one system call; the pass goes on with the next call.
void LogSystemFailure(const std::exception& e);
void LogSystemFailure(const std::exception_ptr& e);

// Walks the run of live components of walk.type from walk.next, calling `call` for each, until an
// entry of another type, the end of the queue, or a registry rebuild (the system lists are gone).
// Dead entries are dropped; each live one is carried to the next pass before its call, so a
// system that disposes its own component leaves it queued once more (the next pass drops it) and
// the kept entry keeps the instance alive during the call. One call per component, no lookups.
template <class F>
void WalkRun(PassWalk& walk, F&& call) {
  // Copied out of `walk`, so the calls (which may write anywhere) do not force them to be reread.
  PassQueue& queue = *walk.queue;
  const TypeInfo* const type = walk.type;
  const uint64_t* const changes = walk.changes;
  uint64_t seen = *changes;
  QueuedComponent* entries = queue.data();
  QueuedComponent* end = entries + queue.size();
  QueuedComponent* entry = entries + walk.next;
  // Where the entries carried so far end. In a steady frame nothing was dropped before this run:
  // it stays equal to `entry` and no entry moves.
  QueuedComponent* kept = entries + walk.kept;
  bool rebuilt = false;
  // After each call: one comparison tells whether it registered anything. Components registered
  // during the pass are walked in it (the queue may have grown and moved: the positions, taken
  // before the call, are applied to the new storage), and a rebuild ends the run.
  auto afterCall = [&](size_t at, size_t keptAt) {
    if (*walk.generation != walk.startGeneration) {
      rebuilt = true;
      walk.next = at;
      walk.kept = keptAt;
      return;
    }
    seen = *changes;
    entries = queue.data();
    end = entries + queue.size();
    entry = entries + at;
    kept = entries + keptAt;
  };
  auto guarded = [&](Component* component) {
    try {
      call(component);
    } catch (const std::exception& e) {
      LogSystemFailure(e);
    } catch (...) {
      LogSystemFailure(std::current_exception());
    }
  };
  // Steady walk: every entry so far was live, so the walk carries one pointer and moves nothing.
  // It leaves at the first dropped entry, the end of the run or a rebuild.
  if (kept == entry) {
    while (entry != end) {
      Component* component = entry->component.get();
      if (!PassAccess::IsLive(*entry)) [[unlikely]] break;
      if (PassAccess::TypeOf(component) != type) [[unlikely]] break;
      ++entry;
      const size_t at = static_cast<size_t>(entry - entries);
      guarded(component);
      if (*changes != seen) [[unlikely]] {
        afterCall(at, at);
        if (rebuilt) return;
      }
    }
    kept = entry;
  }
  // Compacting walk, from the first dropped entry on: each live entry moves down over the dropped
  // ones before its call (so it is carried even if its system disposes it; the next pass drops it,
  // and the kept entry keeps the instance alive during the call).
  while (entry != end) {
    Component* component = entry->component.get();
    if (!PassAccess::IsLive(*entry)) [[unlikely]] {
      ++entry;
      continue;
    }
    if (PassAccess::TypeOf(component) != type) break;
    *kept = std::move(*entry);
    ++kept;
    ++entry;
    const size_t at = static_cast<size_t>(entry - entries);
    const size_t keptAt = static_cast<size_t>(kept - entries);
    guarded(component);
    if (*changes != seen) [[unlikely]] {
      afterCall(at, keptAt);
      if (rebuilt) return;
    }
  }
  walk.next = static_cast<size_t>(entry - entries);
  walk.kept = static_cast<size_t>(kept - entries);
}

}  // namespace Detail

// The kinds of lifecycle system that run with the component as their only argument.
enum class SystemKind { Start, Update, LateUpdate, Load, Change, Destroy };

// Interface of one system kind: the component type it serves, and its entry point.
template <SystemKind Kind>
class ISystemOfKind {
 public:
  virtual ~ISystemOfKind() = default;
  // The concrete component type this system serves.
  virtual const TypeInfo& Type() const = 0;
  // Runs the system for a component of that type.
  virtual void Run(Component* self) = 0;
  // Runs the system for the run of queued components of its type at walk.next (Detail::WalkRun):
  // one indirect call per run instead of one per component.
  virtual void RunQueued(Detail::PassWalk& walk) = 0;
};

using IStartSystem = ISystemOfKind<SystemKind::Start>;
using IUpdateSystem = ISystemOfKind<SystemKind::Update>;
using ILateUpdateSystem = ISystemOfKind<SystemKind::LateUpdate>;
using ILoadSystem = ISystemOfKind<SystemKind::Load>;
using IChangeSystem = ISystemOfKind<SystemKind::Change>;
using IDestroySystem = ISystemOfKind<SystemKind::Destroy>;

// Common base of the typed system bases: serves component type T, created by registration.
template <class T, class Interface>
class SystemFor : public virtual Object, public Interface {
  static_assert(std::is_base_of_v<Component, T>, "a system serves a component type");

 public:
  const TypeInfo& Type() const final { return TypeInfo::Of<T>(); }
};

// Base of a start system of T: Start(self) runs once, at the next update after registration.
template <class T>
class StartSystem : public SystemFor<T, IStartSystem> {
 public:
  void Run(Component* self) final { Start(static_cast<T*>(self)); }
  void RunQueued(Detail::PassWalk& walk) final {
    Detail::WalkRun(walk, [this](Component* self) { Start(static_cast<T*>(self)); });
  }
  virtual void Start(T* self) = 0;
};

// Base of an update system of T: Update(self) runs every frame.
template <class T>
class UpdateSystem : public SystemFor<T, IUpdateSystem> {
 public:
  void Run(Component* self) final { Update(static_cast<T*>(self)); }
  void RunQueued(Detail::PassWalk& walk) final {
    Detail::WalkRun(walk, [this](Component* self) { Update(static_cast<T*>(self)); });
  }
  virtual void Update(T* self) = 0;
};

// Base of a late-update system of T: LateUpdate(self) runs every frame, late.
template <class T>
class LateUpdateSystem : public SystemFor<T, ILateUpdateSystem> {
 public:
  void Run(Component* self) final { LateUpdate(static_cast<T*>(self)); }
  void RunQueued(Detail::PassWalk& walk) final {
    Detail::WalkRun(walk, [this](Component* self) { LateUpdate(static_cast<T*>(self)); });
  }
  virtual void LateUpdate(T* self) = 0;
};

// Base of a load system of T: Load(self) runs at the end of every module registration.
template <class T>
class LoadSystem : public SystemFor<T, ILoadSystem> {
 public:
  void Run(Component* self) final { Load(static_cast<T*>(self)); }
  void RunQueued(Detail::PassWalk& walk) final {
    Detail::WalkRun(walk, [this](Component* self) { Load(static_cast<T*>(self)); });
  }
  virtual void Load(T* self) = 0;
};

// Base of a change system of T: Change(self) runs on EventSystem::Change(component).
template <class T>
class ChangeSystem : public SystemFor<T, IChangeSystem> {
 public:
  void Run(Component* self) final { Change(static_cast<T*>(self)); }
  void RunQueued(Detail::PassWalk& walk) final {
    Detail::WalkRun(walk, [this](Component* self) { Change(static_cast<T*>(self)); });
  }
  virtual void Change(T* self) = 0;
};

// Base of a destroy system of T: Destroy(self) runs when the component is disposed.
template <class T>
class DestroySystem : public SystemFor<T, IDestroySystem> {
 public:
  void Run(Component* self) final { Destroy(static_cast<T*>(self)); }
  void RunQueued(Detail::PassWalk& walk) final {
    Detail::WalkRun(walk, [this](Component* self) { Destroy(static_cast<T*>(self)); });
  }
  virtual void Destroy(T* self) = 0;
};

// Interface of every awake system: the component type it serves, and the exact arguments it takes.
class IAwakeSystem {
 public:
  virtual ~IAwakeSystem() = default;
  virtual const TypeInfo& Type() const = 0;
  // typeid(IAwake<A...>) for the arguments A... the system takes.
  virtual const std::type_info& Signature() const = 0;
  // This system as its IAwake<A...> (matching Signature()); saves a cross-cast per creation.
  virtual void* Entry() = 0;
};

// Entry point of an awake system taking exactly the arguments A... (0 to 3).
template <class... A>
class IAwake {
 public:
  virtual ~IAwake() = default;
  virtual void Run(Component* self, A... a) = 0;
};

// Base of an awake system of T with arguments A... : Awake(self, a...) runs inside the factory
// call, right after the pool fetch, only for a creation with exactly these argument types.
template <class T, class... A>
class AwakeSystem : public SystemFor<T, IAwakeSystem>, public IAwake<A...> {
  static_assert(sizeof...(A) <= 3, "an awake system takes at most three arguments");
  static_assert(((!std::is_same_v<std::decay_t<A>, const char*> && !std::is_same_v<std::decay_t<A>, char*>) && ...),
                "an awake system takes text as std::string (text literals are passed as std::string)");

 public:
  void Run(Component* self, A... a) final { Awake(static_cast<T*>(self), std::move(a)...); }
  const std::type_info& Signature() const final { return typeid(IAwake<A...>); }
  void* Entry() final { return static_cast<IAwake<A...>*>(this); }
  virtual void Awake(T* self, A... a) = 0;
};

}  // namespace OrvModel
