#pragma once

#include "platform/engine/scene/Behaviour.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/EngineObject.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Engine {

// An object of the scene: a named node of a tree with a local transform (y is up), an active
// flag and components. Root objects belong to the active engine scene, or to the kept set when
// marked to survive scene changes. Objects are owned by their parent (roots by the scene
// manager) and destroyed with it; WeakHandle() observes one safely. Main thread only.
class SceneObject : public EngineObject, public std::enable_shared_from_this<SceneObject> {
 public:
  // Creates an empty object under `parent` (a root of the active scene when null).
  static SceneObject* Create(std::string name, SceneObject* parent = nullptr);
  // Creates a deep copy of a template (every node, every component with its fields) under
  // `parent`; component types must be registered. Throws std::runtime_error naming the node and
  // the component at fault; nothing is left behind on failure.
  static SceneObject* Instantiate(const SceneObjectTemplate& original, SceneObject* parent = nullptr);
  // Creates a deep copy of an object (children and components) under `parent`.
  static SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr);
  // The object at an absolute path ("/Global/Unit"; the leading slash is optional), or null.
  static SceneObject* Find(std::string_view path);
  // Destroys the object, its children and their components (OnDestroy on each) at once.
  static void Destroy(SceneObject* object);

  explicit SceneObject(std::string name);
  ~SceneObject() override;

  // The absolute path, "/" + names from the root down.
  std::string Path() const;
  // The child at a relative path ("Panel/Button"), or null.
  SceneObject* FindChild(std::string_view path) const;

  SceneObject* Parent() const { return parent_; }
  // Moves the object under another parent (null: a root of the active scene). With
  // worldPositionStays the world transform is kept, otherwise the local one.
  void SetParent(SceneObject* parent, bool worldPositionStays = false);
  size_t ChildCount() const { return children_.size(); }
  SceneObject* GetChild(size_t index) const { return children_.at(index).get(); }

  // Local transform.
  glm::vec3 localPosition{0.0f};
  glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale{1.0f};
  // World transform, composed from the parents.
  glm::mat4 LocalToWorldMatrix() const;
  glm::vec3 Position() const;
  void SetPosition(const glm::vec3& world);
  // A world point in this object's local space (the inverse of its world transform).
  glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
  glm::quat Rotation() const;
  void SetRotation(const glm::quat& world);
  glm::vec3 LossyScale() const;

  bool activeSelf() const { return active_; }
  // Active itself and every parent active.
  bool activeInHierarchy() const;
  void SetActive(bool active) { active_ = active; }

  // Attaches a new T; a Behaviour gets Awake at once. Returns null when that Awake destroyed this
  // object (a behaviour that allows one instance, say), rather than a pointer to a freed component.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "a scene object holds components");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* typed = owned.get();
    const std::weak_ptr<SceneObject> self = weak_from_this();
    const bool tracked = !self.expired();
    Attach(std::move(owned));
    if (tracked && (self.expired() || !IsAlive())) return nullptr;
    return typed;
  }
  // Attaches an existing component (it must not belong to another object).
  Component* Attach(std::unique_ptr<Component> component);
  // The first component of type T (or derived), or null.
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (auto* typed = dynamic_cast<T*>(c.get())) return typed;
    }
    return nullptr;
  }
  // The first T on this object or any descendant, depth first.
  template <class T>
  T* GetComponentInChildren() const {
    if (T* own = GetComponent<T>()) return own;
    for (const auto& child : children_) {
      if (T* found = child->GetComponentInChildren<T>()) return found;
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
  // Detaches and destroys one component (OnDestroy first).
  void RemoveComponent(Component* component);

  // Marks a root object to survive engine scene changes.
  void DontDestroyOnLoad();
  bool IsKept() const;

  // Observes this object without owning it: empty once the object is destroyed.
  std::weak_ptr<SceneObject> WeakHandle() { return weak_from_this(); }
  // Whether the object still exists (false after Destroy, for handles held elsewhere).
  bool IsAlive() const { return !destroyed_; }

 private:
  friend class SceneManager;
  void DestroyTree();
  std::shared_ptr<SceneObject> Detach();

  SceneObject* parent_ = nullptr;
  std::vector<std::shared_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_ = true;
  bool destroyed_ = false;
};

}  // namespace Engine
