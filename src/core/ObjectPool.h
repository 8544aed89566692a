#pragma once

#include "core/Component.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <deque>

namespace OrvModel {

// Recycled components per concrete type, reused first-in first-out; never shrinks. A disposed
// instance enters its queue when the last reference to it goes (see Component::Dispose).
class ObjectPool {
 public:
  ObjectPool();
  ~ObjectPool();
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // The registry's pool, or null while none is open (during and after its destruction).
  static ObjectPool* Current() { return current_; }
  // Tells this pool from the pools of earlier and later registries.
  uint32_t Generation() const { return generation_; }

  // The oldest recycled instance of exactly this type, or a new one from the default constructor;
  // then IsFromPool is set (new instance id if needed, registration). No other field is reset.
  Component* Fetch(const TypeInfo& type);
  template <class T>
  T* Fetch() {
    static_assert(std::is_base_of_v<Component, T>, "only components are pooled");
    const TypeInfo& type = TypeInfo::Of<T>();
    Ref<Component> component = TakeQueued(type);
    if (!component) {
      component = Ref<Component>(new T());
      component->type_ = &type;
    }
    Activate(component.get());
    return static_cast<T*>(component.get());
  }

  // Appends the instance to the queue of its concrete type.
  void Recycle(Component* component);

  // Number of queued instances of a type (for tests and diagnostics).
  size_t QueuedCount(const TypeInfo& type) const;

  // Recycled instances per concrete type, oldest first.
  boost::unordered_flat_map<const TypeInfo*, std::deque<Ref<Component>>> dictionary;

 private:
  Ref<Component> TakeQueued(const TypeInfo& type);
  void Activate(Component* component) {
    component->returnToPool_ = false;
    component->poolGeneration_ = generation_;
    component->SetIsFromPool(true);
  }

  static inline ObjectPool* current_ = nullptr;
  static inline uint32_t generations_ = 0;
  uint32_t generation_;
};

}  // namespace OrvModel
