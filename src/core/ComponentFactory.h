#pragma once

#include "core/ComponentWithId.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/ObjectPool.h"

namespace OrvModel {

// The only way framework code creates components: fetch from the pool (fresh instance id,
// registration), apply the setting, run the awake systems matching the arguments' exact types
// (text literals count as std::string). A type that has awake systems, none of which takes the
// arguments, fails the creation naming the type and the argument types; nothing stays created.
class ComponentFactory {
 public:
  // A child of a type known at run time; awake systems without arguments run.
  static Component* CreateWithParent(const TypeInfo& type, Component* parent);

  // A T with Parent set before its awake systems run (0 to 3 awake arguments).
  template <class T, class... A>
  static T* CreateWithParent(Component* parent, A... a) {
    T* component = Game::ObjectPool()->Fetch<T>();
    static_cast<Component*>(component)->SetParent(parent);
    Wake(component, std::move(a)...);
    return component;
  }

  // A T without a parent (0 to 3 awake arguments).
  template <class T, class... A>
  static T* Create(A... a) {
    T* component = Game::ObjectPool()->Fetch<T>();
    Wake(component, std::move(a)...);
    return component;
  }

  // A T whose Id is set before its awake systems run (0 to 3 awake arguments).
  template <class T, class... A>
  static T* CreateWithId(int64_t id, A... a) {
    static_assert(std::is_base_of_v<ComponentWithId, T>, "CreateWithId needs a ComponentWithId");
    T* component = Game::ObjectPool()->Fetch<T>();
    static_cast<ComponentWithId*>(component)->Id = id;
    Wake(component, std::move(a)...);
    return component;
  }

 private:
  // Runs the awake systems; a creation they refuse is disposed before the failure goes on.
  template <class... A>
  static void Wake(Component* component, A... a) {
    try {
      Game::EventSystem()->Awake<A...>(component, std::move(a)...);
    } catch (...) {
      component->Dispose();
      throw;
    }
  }
};

}  // namespace OrvModel
