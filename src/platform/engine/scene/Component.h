#pragma once

#include "platform/engine/scene/EngineObject.h"

#include <memory>
#include <string_view>

namespace Engine {

class SceneObject;

// State or behaviour attached to a scene object (engine side). A component belongs to exactly one
// scene object, which owns it.
class Component : public EngineObject {
 public:
  Component() = default;
  // A copy has no owner yet (Instantiate attaches it).
  Component(const Component& other) : EngineObject(other) {}
  Component& operator=(const Component& other) {
    EngineObject::operator=(other);
    return *this;
  }

  // The scene object this component is attached to.
  SceneObject* sceneObject() const { return owner_; }
  // The registered type name ("AudioSource"); empty for a type that templates cannot name.
  virtual std::string_view TypeName() const { return {}; }
  // A copy with the same field values and no owner, for Instantiate. A type that cannot be copied
  // throws std::logic_error (the default).
  virtual std::unique_ptr<Component> Clone() const;
  // Called once when the component is removed or its scene object is destroyed.
  virtual void OnDestroy() {}

 private:
  friend class SceneObject;
  SceneObject* owner_ = nullptr;
};

// Base of a copyable component type T with a static `EngineTypeName`: gives TypeName and Clone.
template <class T, class Base = Component>
class ComponentOf : public Base {
 public:
  std::string_view TypeName() const override { return T::EngineTypeName; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
};

}  // namespace Engine
