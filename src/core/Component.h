#pragma once

#include "core/IComponentSerialize.h"
#include "core/Object.h"
#include "core/TypeInfo.h"

#include <cstdint>

namespace OrvModel {

class Entity;
namespace Detail {
struct PassAccess;
}

// Every framework object with a lifecycle. Created through ComponentFactory, which takes it from
// the ObjectPool (fresh instance id, registration with the event system) and runs its awake
// systems; Dispose() unregisters it and runs its destroy systems. A pooled instance goes back to
// the pool only once its whole disposal is over and nothing holds it any more (the last Ref
// goes), so code that reopens a component of the same type while one is being disposed (from a
// destroy system, a child's disposal or a failed call's handler) always gets another instance.
// Main thread only.
class Component : public Object, public IComponentSerialize {
 public:
  // Takes a fresh instance id; the instance is not registered until IsFromPool is set.
  Component();
  ~Component() override;

  // Identity of this live instance; 0 means disposed.
  int64_t InstanceId() const { return instanceId_; }
  // Setting 0 marks the instance disposed: the per-frame passes skip it from then on.
  void SetInstanceId(int64_t id) {
    instanceId_ = id;
    if (id == 0) registeredId_ = 0;
  }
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

  // Unregisters, marks disposed and runs its destroy systems; a pooled instance returns to the
  // pool when the last reference to it goes. Disposing twice does nothing. Overrides release
  // their own resources and call the base; one that still works after the base call holds a
  // Ref to itself for the whole call, so that the instance cannot be handed out meanwhile.
  virtual void Dispose();
  void BeginSerialize() override {}
  void EndDeSerialize() override {}

 protected:
  bool KeepOnLastRelease() const noexcept override;

 private:
  friend class EventSystem;
  friend class ObjectPool;
  friend struct Detail::PassAccess;

  bool isFromPool_ = false;
  // Disposed while pooled: the pool of this generation takes the instance back when the last
  // reference to it goes (a pool of a later registry never sees it).
  mutable bool returnToPool_ = false;
  uint32_t poolGeneration_ = 0;
  WeakRef<Component> parent_;
  int64_t instanceId_;
  // The two fields every frame pass reads sit last, next to each other and to the derived type's
  // first fields, so that a pass touches as few cache lines per component as it can.
  mutable const TypeInfo* type_ = nullptr;
  // The id under which the event system's instance table holds this instance (0: not held, and
  // always 0 once the instance is disposed); lets the per-frame passes check registration and
  // disposal with one comparison, without a table lookup.
  int64_t registeredId_ = 0;
};

}  // namespace OrvModel
