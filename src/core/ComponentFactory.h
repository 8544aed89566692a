#pragma once

#include "core/ComponentWithId.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/ObjectPool.h"

namespace OrvModel {

// The only way framework code creates components: fetch from the pool (fresh instance id,
// registration), apply the setting, run the awake systems matching the arguments' exact types.
class ComponentFactory {
 public:
  // A child of a type known at run time; awake systems without arguments run.
  static Component* CreateWithParent(const TypeInfo& type, Component* parent);

  // A T with Parent set before its awake systems run (0 to 3 awake arguments).
  template <class T, class... A>
  static T* CreateWithParent(Component* parent, A... a) {
    T* component = Game::ObjectPool()->Fetch<T>();
    static_cast<Component*>(component)->SetParent(parent);
    Game::EventSystem()->Awake<A...>(component, std::move(a)...);
    return component;
  }

  // A T without a parent (0 to 3 awake arguments).
  template <class T, class... A>
  static T* Create(A... a) {
    T* component = Game::ObjectPool()->Fetch<T>();
    Game::EventSystem()->Awake<A...>(component, std::move(a)...);
    return component;
  }

  // A T whose Id is set before its awake systems run (0 to 3 awake arguments).
  template <class T, class... A>
  static T* CreateWithId(int64_t id, A... a) {
    static_assert(std::is_base_of_v<ComponentWithId, T>, "CreateWithId needs a ComponentWithId");
    T* component = Game::ObjectPool()->Fetch<T>();
    static_cast<ComponentWithId*>(component)->Id = id;
    Game::EventSystem()->Awake<A...>(component, std::move(a)...);
    return component;
  }
};

}  // namespace OrvModel
