#pragma once

#include "core/Component.h"
#include "core/TypeInfo.h"

#include <type_traits>
#include <typeinfo>

namespace OrvModel {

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
  virtual void Start(T* self) = 0;
};

// Base of an update system of T: Update(self) runs every frame.
template <class T>
class UpdateSystem : public SystemFor<T, IUpdateSystem> {
 public:
  void Run(Component* self) final { Update(static_cast<T*>(self)); }
  virtual void Update(T* self) = 0;
};

// Base of a late-update system of T: LateUpdate(self) runs every frame, late.
template <class T>
class LateUpdateSystem : public SystemFor<T, ILateUpdateSystem> {
 public:
  void Run(Component* self) final { LateUpdate(static_cast<T*>(self)); }
  virtual void LateUpdate(T* self) = 0;
};

// Base of a load system of T: Load(self) runs at the end of every module registration.
template <class T>
class LoadSystem : public SystemFor<T, ILoadSystem> {
 public:
  void Run(Component* self) final { Load(static_cast<T*>(self)); }
  virtual void Load(T* self) = 0;
};

// Base of a change system of T: Change(self) runs on EventSystem::Change(component).
template <class T>
class ChangeSystem : public SystemFor<T, IChangeSystem> {
 public:
  void Run(Component* self) final { Change(static_cast<T*>(self)); }
  virtual void Change(T* self) = 0;
};

// Base of a destroy system of T: Destroy(self) runs when the component is disposed.
template <class T>
class DestroySystem : public SystemFor<T, IDestroySystem> {
 public:
  void Run(Component* self) final { Destroy(static_cast<T*>(self)); }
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
