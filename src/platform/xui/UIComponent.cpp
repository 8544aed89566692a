/*
 * Keeps an ordered list of owned children and a set of named transitions. The list holds shared
 * handles, while each child points back through a plain parent_ pointer, so whatever changes
 * children_ must update parent_ too. Adding goes through AddChildAt, which takes the child from
 * its old parent first; AddChild and Reorder pick the index from the sorting order with
 * InsertIndexFor.
 */
#include "platform/xui/UIComponent.h"

#include "platform/xui/Transition.h"

#include <algorithm>
#include <stdexcept>

namespace XUI {

UIComponent::UIComponent() = default;

UIComponent::~UIComponent() {
  // Children outlive a component dropped without Dispose only through other handles: they must
  // not point back at it.
  for (const auto& child : children_) child->parent_ = nullptr;
}

// Scans from the back past children with a higher order, so a newcomer lands after its equals:
// with orders 0, 0, 5, a new 0 gets index 2. It relies on the list being sorted.
int UIComponent::InsertIndexFor(int32_t sortingOrder) const {
  int index = static_cast<int>(children_.size());
  while (index > 0 && children_[index - 1]->sortingOrder_ > sortingOrder) --index;
  return index;
}

std::shared_ptr<UIObject> UIComponent::AddChild(std::shared_ptr<UIObject> child) {
  if (!child) throw std::invalid_argument("AddChild: the child is null");
  // Read before the call below, where `child` is moved from and may already be null when the other
  // argument is evaluated.
  const int32_t order = child->sortingOrder_;
  // Leave the current parent first, so that the index is computed without the child.
  if (child->parent_ == this) Detach(child.get());
  return AddChildAt(std::move(child), InsertIndexFor(order));
}

std::shared_ptr<UIObject> UIComponent::AddChildAt(std::shared_ptr<UIObject> child, int index) {
  // All checks run before the child leaves its old parent, so a refused child stays where it was.
  if (!child) throw std::invalid_argument("AddChildAt: the child is null");
  if (child->disposed_) throw std::invalid_argument("AddChildAt: the child \"" + child->name() + "\" is disposed");
  if (isDisposed()) throw std::invalid_argument("AddChildAt: the component \"" + name() + "\" is disposed");
  // Climbs from this component to the root. Adding itself or an ancestor would make a ring of
  // shared handles that keeps itself alive.
  for (const UIObject* p = this; p != nullptr; p = p->parent_) {
    if (p == child.get()) throw std::invalid_argument("AddChildAt: \"" + child->name() + "\" would hold itself");
  }
  if (child->parent_ != nullptr) child->parent_->Detach(child.get());
  // The index counts after the detach: moving A to 2 in A, B, C gives B, C, A. Out-of-range values
  // go to the nearest end, and the sorting order is not consulted.
  index = std::clamp(index, 0, static_cast<int>(children_.size()));
  child->parent_ = this;
  children_.insert(children_.begin() + index, child);
  return child;
}

void UIComponent::Detach(const UIObject* child) {
  const auto it = std::find_if(children_.begin(), children_.end(),
                               [child](const std::shared_ptr<UIObject>& c) { return c.get() == child; });
  if (it == children_.end()) return;
  (*it)->parent_ = nullptr;
  children_.erase(it);
}

std::shared_ptr<UIObject> UIComponent::RemoveChild(const UIObject* child, bool dispose) {
  const auto it = std::find_if(children_.begin(), children_.end(),
                               [child](const std::shared_ptr<UIObject>& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  // Holds the child alive past the erase, for Dispose and for the caller.
  std::shared_ptr<UIObject> handle = *it;
  handle->parent_ = nullptr;
  children_.erase(it);
  if (dispose) handle->Dispose();
  return handle;
}

void UIComponent::RemoveChildren(bool dispose) {
  // Works on a moved-out list, so code run by Dispose may change children_ without upsetting this
  // loop.
  auto children = std::move(children_);
  children_.clear();
  for (auto& child : children) {
    child->parent_ = nullptr;
    if (dispose) child->Dispose();
  }
}

// Expects the new sortingOrder_ to be set already. The child is taken out first so that it is not
// compared with itself, and it goes behind others of equal order.
void UIComponent::Reorder(UIObject* child) {
  const auto it = std::find_if(children_.begin(), children_.end(),
                               [child](const std::shared_ptr<UIObject>& c) { return c.get() == child; });
  if (it == children_.end()) return;
  std::shared_ptr<UIObject> handle = *it;
  children_.erase(it);
  children_.insert(children_.begin() + InsertIndexFor(handle->sortingOrder_), handle);
}

// Searches direct children only; when names repeat, the first in list order wins.
std::shared_ptr<UIObject> UIComponent::GetChild(std::string_view name) const {
  for (const auto& child : children_) {
    if (child->name() == name) return child;
  }
  return nullptr;
}

std::shared_ptr<UIObject> UIComponent::GetChildAt(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return children_[static_cast<size_t>(index)];
}

int UIComponent::GetChildIndex(const UIObject* child) const {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) return static_cast<int>(i);
  }
  return -1;
}

Transition* UIComponent::AddTransition(std::unique_ptr<Transition> transition) {
  if (!transition) return nullptr;
  // A transition of the same name is replaced in its slot. The old one is stopped without its
  // callback and destroyed, so pointers to it become invalid; pointers to other transitions stay
  // good even when the vector grows.
  for (auto& existing : transitions_) {
    if (existing->name() == transition->name()) {
      existing->Stop(false, false);
      existing = std::move(transition);
      return existing.get();
    }
  }
  transitions_.push_back(std::move(transition));
  return transitions_.back().get();
}

Transition* UIComponent::GetTransition(std::string_view name) const {
  for (const auto& transition : transitions_) {
    if (transition->name() == name) return transition.get();
  }
  return nullptr;
}

void UIComponent::Dispose() {
  if (isDisposed()) return;
  // Stopped first and silently, so no completion callback runs while the children are being taken
  // apart.
  for (auto& transition : transitions_) transition->Stop(false, false);
  auto children = std::move(children_);
  children_.clear();
  for (auto& child : children) {
    child->parent_ = nullptr;
    child->Dispose();
  }
  UIObject::Dispose();
}

}  // namespace XUI
