/*
 * Builds a child from a run-time type, setting its parent before awake systems run.
 */
#include "core/ComponentFactory.h"

namespace OrvModel {

Component* ComponentFactory::CreateWithParent(const TypeInfo& type, Component* parent) {
  Component* component = Game::ObjectPool()->Fetch(type);
  component->SetParent(parent);
  Wake(component);
  return component;
}

}  // namespace OrvModel
