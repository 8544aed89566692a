#pragma once

#include "core/ComponentFactory.h"
#include "core/ComponentWithId.h"
#include "core/Exception.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <string>
#include <vector>

namespace OrvModel {

// A component that owns child components, at most one per concrete type.
class Entity : public ComponentWithId {
 public:
  Entity() = default;
  explicit Entity(int64_t id) : ComponentWithId(id) {}

  // Adds an existing instance: duplicate check, Parent set, tables updated; no awake, no registration.
  Component* AddComponent(Ref<Component> component);
  // Creates a child of a type known at run time (no awake arguments).
  Component* AddComponent(const TypeInfo& type);
  // Creates a child K through the factory, passing up to three awake arguments (matched by exact type).
  template <class K, class... P>
  K* AddComponent(P... p) {
    CheckDuplicate(TypeInfo::Of<K>());
    K* component = ComponentFactory::CreateWithParent<K, P...>(this, std::move(p)...);
    Enter(component);
    return component;
  }

  // The child of exactly this concrete type (a base type finds nothing), or null.
  Component* GetComponent(const TypeInfo& type) const;
  template <class K>
  K* GetComponent() const {
    return static_cast<K*>(GetComponent(TypeInfo::Of<K>()));
  }
  // A snapshot of all children.
  std::vector<Ref<Component>> GetComponents() const;

  // Removes and disposes the child of that type; does nothing when there is none.
  void RemoveComponent(const TypeInfo& type);
  template <class K>
  void RemoveComponent() {
    RemoveComponent(TypeInfo::Of<K>());
  }

  // Rebuilds the child table from the persisted children (after reading a document or JSON).
  void EndInit() override;
  // Disposes the entity itself (its destroy systems first), then every child, each guarded.
  void Dispose() override;
  // Forwards the serialisation hooks to the persisted children, unguarded.
  void BeginSerialize() override;
  void EndDeSerialize() override;

  // Children persisted with the entity: those whose type is an ISerializeToEntity.
  std::vector<Ref<Component>> components;

  // All children by concrete type (owned).
  const boost::unordered_flat_map<const TypeInfo*, Ref<Component>>& ComponentDict() const { return componentDict; }

 private:
  void CheckDuplicate(const TypeInfo& type) const;
  void Enter(Component* component);

  boost::unordered_flat_map<const TypeInfo*, Ref<Component>> componentDict;
};

}  // namespace OrvModel
