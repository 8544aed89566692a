/*
 * Hands out components by concrete type, taking the oldest queued instance before building a new
 * one. Fetch() draws from the queues that Recycle() fills, and queued and new instances alike pass
 * through Activate(), which stamps them with this pool's generation.
 */
#include "core/ObjectPool.h"

#include "core/Exception.h"

namespace OrvModel {

// The first pool gets generation 1, the next 2; the newest one becomes current.
ObjectPool::ObjectPool() : generation_(++generations_) { current_ = this; }

ObjectPool::~ObjectPool() {
  // Instances released while the queues are dropped are deleted, not recycled into this pool.
  if (current_ == this) current_ = nullptr;
}

Ref<Component> ObjectPool::TakeQueued(const TypeInfo& type) {
  auto it = dictionary.find(&type);
  if (it == dictionary.end()) {
    dictionary.emplace(&type, std::deque<Ref<Component>>());
    return nullptr;
  }
  if (it->second.empty()) return nullptr;
  Ref<Component> component = std::move(it->second.front());
  it->second.pop_front();
  return component;
}

Component* ObjectPool::Fetch(const TypeInfo& type) {
  Ref<Component> component = TakeQueued(type);
  if (!component) {
    Ref<Object> created = type.Create();
    component = Ref<Component>(dynamic_cast<Component*>(created.get()));
    // A null or non-component result fails the cast; `created` then releases the object during
    // unwinding.
    if (!component) throw ArgumentException("type is not a component: " + type.FullName());
    component->type_ = &type;
  }
  Activate(component.get());
  return component.get();
}

void ObjectPool::Recycle(Component* component) {
  dictionary[&component->GetType()].emplace_back(component);
}

size_t ObjectPool::QueuedCount(const TypeInfo& type) const {
  auto it = dictionary.find(&type);
  return it == dictionary.end() ? 0 : it->second.size();
}

}  // namespace OrvModel
