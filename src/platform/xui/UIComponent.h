#pragma once

#include "platform/xui/UIObject.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace XUI {

class Transition;

// An object that holds children, in drawing order (sorting order ascending, then order of adding),
// and named transitions. Disposing a component disposes its children.
class UIComponent : public UIObject {
 public:
  UIComponent();
  ~UIComponent() override;

  // Adds `child` on top of the siblings of its sorting order (moving it from any other parent).
  // Returns the child; a null, disposed or self child, or one that holds this component, is
  // refused with std::invalid_argument.
  std::shared_ptr<UIObject> AddChild(std::shared_ptr<UIObject> child);
  // Adds `child` at `index` (clamped to the children's range), ignoring sorting order.
  std::shared_ptr<UIObject> AddChildAt(std::shared_ptr<UIObject> child, int index);
  // Removes `child` if it is one of this component's children, and disposes it when asked.
  // Returns the handle, or null when it was not a child.
  std::shared_ptr<UIObject> RemoveChild(const UIObject* child, bool dispose = false);
  // Removes every child, disposing each when asked.
  void RemoveChildren(bool dispose = false);

  // The first direct child with that name, or null.
  std::shared_ptr<UIObject> GetChild(std::string_view name) const;
  // The child at `index`, or null when the index is out of range.
  std::shared_ptr<UIObject> GetChildAt(int index) const;
  int GetChildIndex(const UIObject* child) const;
  int numChildren() const { return static_cast<int>(children_.size()); }
  // The children in drawing order.
  const std::vector<std::shared_ptr<UIObject>>& GetChildren() const { return children_; }

  // Adds a transition (named, unique within the component: a second one of the same name
  // replaces the first).
  Transition* AddTransition(std::unique_ptr<Transition> transition);
  // The transition of that name, or null.
  Transition* GetTransition(std::string_view name) const;
  const std::vector<std::unique_ptr<Transition>>& Transitions() const { return transitions_; }

  void Dispose() override;
  const char* KindName() const override { return "component"; }

 private:
  friend class UIObject;
  void Detach(const UIObject* child);
  void Reorder(UIObject* child);
  int InsertIndexFor(int32_t sortingOrder) const;

  std::vector<std::shared_ptr<UIObject>> children_;
  std::vector<std::unique_ptr<Transition>> transitions_;
};

}  // namespace XUI
