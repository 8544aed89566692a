/*
 * Builds, copies, searches, moves and tears down the tree of scene objects. Creation links a node
 * to its owner first, then fills in its transform, components and children, so a failure halfway
 * is undone by destroying the partial tree. World transforms are not cached: each query walks the
 * parent chain, so changing a local value needs no notification. Destruction marks the whole tree
 * and runs the callbacks while it is still linked, and only then detaches it and hands it to
 * SceneManager::Bury.
 */
#include "platform/engine/scene/SceneObject.h"

#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/scene/SceneManager.h"

#include <glm/gtc/matrix_transform.hpp>

#include <stdexcept>

namespace Engine {

namespace {

// Empty parts are dropped, so "/Global//Unit/" gives "Global" and "Unit", and "" or "/" gives
// nothing. The parts are views into the caller's text, which must outlive them.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A failing Awake is logged, not passed on, so the component stays attached and the rest of an
// instantiation continues.
void CallAwake(Behaviour& behaviour) {
  try {
    behaviour.Awake();
  } catch (const std::exception& e) {
    Console::Write(Severity::Error, std::string("Awake failed: ") + e.what());
  }
}

}  // namespace

// Default for types that don't override it: copying an object that holds such a component throws,
// and Instantiate then removes the partial copy.
std::unique_ptr<Component> Component::Clone() const {
  throw std::logic_error("component type " + std::string(TypeName().empty() ? "(unnamed)" : TypeName()) +
                         " cannot be copied");
}

SceneObject::SceneObject(std::string name) : EngineObject(std::move(name)) {}

// Runs no OnDestroy; that happens in DestroyTree and RemoveComponent, before the memory goes.
SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Create(std::string name, SceneObject* parent) {
  // Shared ownership from the start is what makes weak_from_this work for WeakHandle and for the
  // check in AddComponent.
  auto object = std::make_shared<SceneObject>(std::move(name));
  SceneObject* raw = object.get();
  if (parent != nullptr) {
    object->parent_ = parent;
    parent->children_.push_back(std::move(object));
  } else {
    SceneManager::AddRoot(std::move(object));
  }
  return raw;
}

namespace {

// Transform and active flag are set before the components, so Awake sees them. Children come last,
// so Awake can't yet find the node's template children.
void Build(SceneObject& object, const TemplateNode& node, const AssetResolver& resolve, const std::string& path) {
  object.localPosition = node.position;
  object.localRotation = node.rotation;
  object.localScale = node.scale;
  object.SetActive(node.active);
  for (const auto& component : node.components) {
    try {
      object.Attach(ComponentRegistry::Create(component.type, component.fields, resolve));
    } catch (const std::exception& e) {
      // Reports a component that could not be created or attached; std::exception failures in
      // Awake don't get here, as CallAwake logs them.
      throw std::runtime_error("cannot instantiate " + path + ", component " + component.type + ": " + e.what());
    }
  }
  for (const auto& child : node.children) {
    SceneObject* created = SceneObject::Create(child.name, &object);
    Build(*created, child, resolve, path + "/" + child.name);
  }
}

// Follows the order of Build. Clones go through Attach, which gives them their new owner and calls
// Awake on behaviours.
void Copy(SceneObject& target, const SceneObject& original) {
  target.localPosition = original.localPosition;
  target.localRotation = original.localRotation;
  target.localScale = original.localScale;
  target.SetActive(original.activeSelf());
  for (const auto& component : original.Components()) target.Attach(component->Clone());
  for (size_t i = 0; i < original.ChildCount(); ++i) {
    const SceneObject* child = original.GetChild(i);
    Copy(*SceneObject::Create(child->Name(), &target), *child);
  }
}

}  // namespace

SceneObject* SceneObject::Instantiate(const SceneObjectTemplate& original, SceneObject* parent) {
  // Unload resets the node tree, so without this check an unloaded template would give an empty
  // object instead of an error.
  if (!original.IsLoaded()) throw std::runtime_error("template " + original.Name() + " is unloaded");
  const TemplateNode& root = original.Root();
  SceneObject* created = Create(root.name.empty() ? original.Name() : root.name, parent);
  try {
    Build(*created, root, original.resolver, original.Name());
  } catch (...) {
    // Runs OnDestroy on whatever was already attached and unlinks the partial tree before the same
    // exception continues.
    Destroy(created);
    throw;
  }
  return created;
}

SceneObject* SceneObject::Instantiate(const SceneObject& original, SceneObject* parent) {
  SceneObject* created = Create(original.Name(), parent);
  try {
    Copy(*created, original);
  } catch (...) {
    Destroy(created);
    throw;
  }
  return created;
}

SceneObject* SceneObject::Find(std::string_view path) {
  const auto parts = SplitPath(path);
  if (parts.empty()) return nullptr;
  // Root names may repeat: if two roots are called "Global" and only the second has "Unit",
  // "/Global/Unit" skips the first and finds the second's child. Below the root there is no such
  // retry, since FindChild follows the first match at each level.
  for (SceneObject* root : SceneManager::RootObjects()) {
    if (root->Name() != parts[0]) continue;
    SceneObject* current = root;
    for (size_t i = 1; i < parts.size() && current != nullptr; ++i) current = current->FindChild(parts[i]);
    if (current != nullptr) return current;
  }
  return nullptr;
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
  const SceneObject* current = this;
  for (std::string_view part : SplitPath(path)) {
    const SceneObject* next = nullptr;
    for (const auto& child : current->children_) {
      // An object being destroyed stays in its parent's list while OnDestroy runs, so lookups made
      // from there must skip it.
      if (child->Name() == part && !child->destroyed_) {
        next = child.get();
        break;
      }
    }
    if (next == nullptr) return nullptr;
    current = next;
  }
  // A path without parts gives null, not this object.
  return current == this ? nullptr : const_cast<SceneObject*>(current);
}

std::string SceneObject::Path() const {
  if (parent_ == nullptr) return "/" + Name();
  return parent_->Path() + "/" + Name();
}

// Hands the owning pointer to the caller, who must store or bury it, or the object may be freed.
// Null means no owner entry was found.
std::shared_ptr<SceneObject> SceneObject::Detach() {
  if (parent_ == nullptr) return SceneManager::TakeRoot(this);
  auto& siblings = parent_->children_;
  for (auto it = siblings.begin(); it != siblings.end(); ++it) {
    if (it->get() != this) continue;
    // Taken out before the erase, which would otherwise drop the list's reference and could free
    // this object in mid-call.
    auto self = std::move(*it);
    siblings.erase(it);
    parent_ = nullptr;
    return self;
  }
  return nullptr;
}

void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // The walk starts at the new parent itself, so parenting an object to itself is refused too. A
  // cycle would make every walk up the parents endless.
  for (const SceneObject* p = parent; p != nullptr; p = p->parent_) {
    if (p == this) throw std::invalid_argument("cannot parent " + Path() + " under its own descendant");
  }
  // Read before Detach clears parent_, after which the old world pose could no longer be computed.
  const glm::vec3 position = Position();
  const glm::quat rotation = Rotation();
  auto self = Detach();
  if (!self) return;
  if (parent == nullptr) {
    SceneManager::AddRoot(std::move(self));
  } else {
    parent_ = parent;
    parent->children_.push_back(std::move(self));
  }
  // Runs once the new parent is set, since both setters convert through it. Only position and
  // rotation are restored; localScale stays as it was.
  if (worldPositionStays) {
    SetPosition(position);
    SetRotation(rotation);
  }
}

glm::mat4 SceneObject::LocalToWorldMatrix() const {
  glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition) * glm::mat4_cast(localRotation) *
                    glm::scale(glm::mat4(1.0f), localScale);
  return parent_ == nullptr ? local : parent_->LocalToWorldMatrix() * local;
}

// Points go through the chain one level at a time (scale, rotate, translate), which is the same
// transform as the composed matrices at a fraction of the cost: positions are read and written
// every frame for every moving object.
glm::vec3 SceneObject::Position() const {
  glm::vec3 point = localPosition;
  for (const SceneObject* p = parent_; p != nullptr; p = p->parent_) {
    // For example, point (1,0,0) under a parent at (5,0,0) with scale 2 and a quarter turn about z
    // becomes (2,0,0), then (0,2,0), then (5,2,0).
    point = p->localPosition + p->localRotation * (p->localScale * point);
  }
  return point;
}

void SceneObject::SetPosition(const glm::vec3& world) {
  localPosition = parent_ == nullptr ? world : parent_->InverseTransformPoint(world);
}

glm::vec3 SceneObject::InverseTransformPoint(const glm::vec3& world) const {
  // Undo the parents from the root down, then this object: translate back, rotate back, unscale.
  const glm::vec3 inParent = parent_ == nullptr ? world : parent_->InverseTransformPoint(world);
  // Reverses the example in Position: (5,2,0) becomes (0,2,0), (2,0,0), then (1,0,0). The
  // conjugate is the inverse only for a unit quaternion, and each scale component must be
  // non-zero.
  return (glm::conjugate(localRotation) * (inParent - localPosition)) / localScale;
}

glm::quat SceneObject::Rotation() const {
  return parent_ == nullptr ? localRotation : parent_->Rotation() * localRotation;
}

void SceneObject::SetRotation(const glm::quat& world) {
  localRotation = parent_ == nullptr ? world : glm::inverse(parent_->Rotation()) * world;
}

glm::vec3 SceneObject::LossyScale() const {
  // A per-axis product that ignores rotation, so it is not exact when a non-uniformly scaled
  // parent has a rotated child.
  return parent_ == nullptr ? localScale : parent_->LossyScale() * localScale;
}

bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* p = this; p != nullptr; p = p->parent_) {
    if (!p->active_) return false;
  }
  return true;
}

Component* SceneObject::Attach(std::unique_ptr<Component> component) {
  if (!component) throw std::invalid_argument("attaching no component to " + Path());
  if (component->owner_ != nullptr) throw std::invalid_argument("the component already belongs to an object");
  // Owner and list entry are set before Awake, so Awake can reach the object and find its own
  // component.
  component->owner_ = this;
  Component* raw = component.get();
  components_.push_back(std::move(component));
  if (auto* behaviour = dynamic_cast<Behaviour*>(raw)) CallAwake(*behaviour);
  // Awake may destroy this object, which outside a frame frees it at once, so no member is read
  // after that call.
  return raw;
}

void SceneObject::RemoveComponent(Component* component) {
  for (auto it = components_.begin(); it != components_.end(); ++it) {
    if (it->get() != component) continue;
    // Unlisted first, so lookups during OnDestroy no longer find it, while owner_ stays set until
    // the callback returns. A component not in the list is ignored.
    std::unique_ptr<Component> removed = std::move(*it);
    components_.erase(it);
    removed->OnDestroy();
    removed->owner_ = nullptr;
    SceneManager::Bury(std::move(removed));
    return;
  }
}

void SceneObject::DestroyTree() {
  if (destroyed_) return;
  // Set before any callback, so a Destroy call from OnDestroy returns at once and IsAlive is
  // already false. Children are torn down before this object's own components, and a logged
  // failure doesn't stop the rest.
  destroyed_ = true;
  for (auto& child : children_) child->DestroyTree();
  for (auto& component : components_) {
    try {
      component->OnDestroy();
    } catch (const std::exception& e) {
      Console::Write(Severity::Error, std::string("OnDestroy failed: ") + e.what());
    }
  }
}

void SceneObject::Destroy(SceneObject* object) {
  if (object == nullptr || object->destroyed_) return;
  object->DestroyTree();
  // Buried, not freed: code running in this frame may still hold the object.
  SceneManager::Bury(object->Detach());
}

void SceneObject::DontDestroyOnLoad() {
  SceneObject* root = this;
  while (root->parent_ != nullptr) root = root->parent_;
  // The mark goes on the root, so calling this on a child keeps the whole tree it belongs to.
  SceneManager::Keep(root);
}

bool SceneObject::IsKept() const {
  const SceneObject* root = this;
  while (root->parent_ != nullptr) root = root->parent_;
  return SceneManager::IsKept(root);
}

}  // namespace Engine
