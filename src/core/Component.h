#pragma once

#include "core/IComponentSerialize.h"
#include "core/Object.h"
#include "core/TypeInfo.h"

#include <cstdint>

namespace OrvModel {

class Entity;

// Every framework object with a lifecycle. Created through ComponentFactory, which takes it from
// the ObjectPool (fresh instance id, registration with the event system) and runs its awake
// systems; Dispose() unregisters it, returns it to the pool and runs its destroy systems.
// Main thread only.
class Component : public Object, public IComponentSerialize {
 public:
  // Takes a fresh instance id; the instance is not registered until IsFromPool is set.
  Component();
  ~Component() override;

  // Identity of this live instance; 0 means disposed.
  int64_t InstanceId() const { return instanceId_; }
  void SetInstanceId(int64_t id) { instanceId_ = id; }
  // True exactly when InstanceId is 0.
  bool IsDisposed() const { return instanceId_ == 0; }

  // Whether the instance came from the pool and goes back to it on disposal.
  bool IsFromPool() const { return isFromPool_; }
  // Writing true gives the instance a new id if it has none, then registers it with the event
  // system; writing false only stores the flag.
  void SetIsFromPool(bool value);

  // The owner, or null. A non-owning reference: kept after the owner is disposed, and reads as
  // null once the owner object is gone, so a recycled component never points at freed memory.
  Component* Parent() const { return parent_.get(); }
  void SetParent(Component* parent) { parent_.reset(parent); }
  // Parent viewed as an Entity (null if it is not one).
  Entity* GetEntity() const;
  // Parent viewed as a T (null if it is not one).
  template <class T>
  T* GetParent() const {
    return dynamic_cast<T*>(parent_.get());
  }

  // The concrete type of this instance (its per-type tables key).
  const TypeInfo& GetType() const {
    if (type_ == nullptr) type_ = &TypeInfo::OfObject(*this);
    return *type_;
  }

  // Unregisters, marks disposed, returns the instance to the pool and runs its destroy systems.
  // Disposing twice does nothing. Overrides release their own resources, then call the base.
  virtual void Dispose();
  void BeginSerialize() override {}
  void EndDeSerialize() override {}

 private:
  friend class EventSystem;
  friend class ObjectPool;

  bool isFromPool_ = false;
  WeakRef<Component> parent_;
  // The fields every frame pass reads sit last, next to each other and to the derived type's
  // first fields, so that a pass touches as few cache lines per component as it can.
  int64_t instanceId_;
  mutable const TypeInfo* type_ = nullptr;
  // The id under which the event system's instance table holds this instance (0: not held);
  // lets the per-frame passes check registration without a table lookup.
  int64_t registeredId_ = 0;
};

}  // namespace OrvModel
