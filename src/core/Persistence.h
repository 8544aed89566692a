#pragma once

#include "core/Entity.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace OrvModel {

// What a document (BSON) writer takes from a component, and what a reader must do afterwards:
// - none of Component's own fields (instance id, pool flag, parent) are written;
// - ComponentWithId::Id is the document id, left out when it is 0;
// - an entity's persisted children (Entity::components) are written; the child table never is;
// - unknown elements are ignored when reading, and Entity::EndInit() rebuilds the child table.
struct Persistence {
  // Document element holding the id.
  static constexpr const char* IdElement = "_id";
  // Document element holding an entity's persisted children.
  static constexpr const char* ComponentsElement = "components";

  // The document id of a component: its Id when it has a non-zero one.
  static std::optional<int64_t> DocumentId(const Component& component) {
    const auto* withId = dynamic_cast<const ComponentWithId*>(&component);
    if (withId == nullptr || withId->Id == 0) return std::nullopt;
    return withId->Id;
  }

  // The children written with a component: an entity's persisted children, null for others.
  static const std::vector<Ref<Component>>* PersistedChildren(const Component& component) {
    const auto* entity = dynamic_cast<const Entity*>(&component);
    return entity == nullptr ? nullptr : &entity->components;
  }

  // Completes a component just read from a document: hooks, then the child table rebuild.
  static void AfterRead(Component& component) {
    component.EndDeSerialize();
    component.EndInit();
  }
};

}  // namespace OrvModel
