/*
 * Keeps an entity's children in two tables: a dictionary by concrete type, and a list of the
 * persisted ones. Adding checks for a duplicate before entering the child; removal and disposal
 * clear both tables. After loading, EndInit rebuilds the dictionary from the list.
 */
#include "core/Entity.h"

#include "core/Log.h"

namespace OrvModel {

namespace {

bool IsPersisted(const Component* component) {
  return dynamic_cast<const ISerializeToEntity*>(component) != nullptr;
}

}  // namespace

void Entity::CheckDuplicate(const TypeInfo& type) const {
  if (!componentDict.contains(&type)) return;
  throw Exception("AddComponent, component already exist, id: " + std::to_string(Id) +
                  ", component: " + type.Name());
}

void Entity::Enter(Component* component) {
  if (IsPersisted(component)) components.emplace_back(component);
  componentDict.insert_or_assign(&component->GetType(), Ref<Component>(component));
}

Component* Entity::AddComponent(Ref<Component> component) {
  CheckDuplicate(component->GetType());
  component->SetParent(this);
  Enter(component.get());
  return component.get();
}

Component* Entity::AddComponent(const TypeInfo& type) {
  CheckDuplicate(type);
  // Awake systems run inside this call, before Enter, so they see the parent but cannot find the
  // new child through GetComponent.
  Component* component = ComponentFactory::CreateWithParent(type, this);
  Enter(component);
  return component;
}

Component* Entity::GetComponent(const TypeInfo& type) const {
  auto it = componentDict.find(&type);
  return it == componentDict.end() ? nullptr : it->second.get();
}

std::vector<Ref<Component>> Entity::GetComponents() const {
  std::vector<Ref<Component>> all;
  all.reserve(componentDict.size());
  for (const auto& [type, component] : componentDict) all.push_back(component);
  return all;
}

void Entity::RemoveComponent(const TypeInfo& type) {
  auto it = componentDict.find(&type);
  if (it == componentDict.end()) return;
  // Taken out of both tables before disposal, so its destroy systems no longer find it here; this
  // reference keeps it alive meanwhile.
  Ref<Component> component = std::move(it->second);
  componentDict.erase(it);
  std::erase(components, component);
  component->Dispose();
}

void Entity::Dispose() {
  if (IsDisposed()) return;
  Ref<Entity> keep(UseCount() > 0 ? this : nullptr);
  // Zeroes the instance id, so a nested Dispose returns early; keep, when set, delays the return
  // to the pool until the tables are empty.
  Component::Dispose();

  // Walks a snapshot, since a child's disposal may call RemoveComponent on this entity.
  for (const Ref<Component>& child : GetComponents()) {
    try {
      child->Dispose();
    } catch (const std::exception& e) {
      Log::Error(e);
    } catch (...) {
      Log::Error(std::current_exception());
    }
  }
  components.clear();
  componentDict.clear();
}

void Entity::EndInit() {
  try {
    componentDict.clear();
    for (const Ref<Component>& component : components) {
      if (!component) continue;
      component->SetParent(this);
      const TypeInfo* type = &component->GetType();
      // A second child of one type ends the rebuild; the error is logged, not passed on.
      if (!componentDict.try_emplace(type, component).second) {
        throw ArgumentException("An item with the same key has already been added. Key: " + type->FullName());
      }
    }
  } catch (const std::exception& e) {
    Log::Error(e);
  }
}

void Entity::BeginSerialize() {
  for (const Ref<Component>& component : components) component->BeginSerialize();
}

void Entity::EndDeSerialize() {
  for (const Ref<Component>& component : components) component->EndDeSerialize();
}

}  // namespace OrvModel
