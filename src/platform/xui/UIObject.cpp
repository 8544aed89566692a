#include "platform/xui/UIObject.h"

#include "platform/xui/Button.h"
#include "platform/xui/ItemList.h"
#include "platform/xui/SkeletonObject.h"
#include "platform/xui/TextField.h"
#include "platform/xui/UIComponent.h"
#include "platform/xui/UIRoot.h"
#include "platform/xui/Window.h"

#include <algorithm>
#include <atomic>

namespace XUI {

namespace {

uint64_t NextId() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Position of an object in the root's coordinates (the sum of its parents' positions).
void GlobalPosition(const UIObject& object, float& x, float& y) {
  x = object.x();
  y = object.y();
  for (const UIComponent* p = object.parent(); p != nullptr; p = p->parent()) {
    x += p->x();
    y += p->y();
  }
}

}  // namespace

UIObject::UIObject() : id_(NextId()), onClick_(this) {}

UIObject::~UIObject() = default;

bool UIObject::onStage() const {
  const UIObject* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  return top == UIRoot::Existing();
}

void UIObject::RemoveFromParent() {
  if (parent_ != nullptr) parent_->RemoveChild(this, false);
}

void UIObject::SetXY(float x, float y) {
  x_ = x;
  y_ = y;
}

void UIObject::SetSize(float width, float height) {
  width = std::max(0.0f, width);
  height = std::max(0.0f, height);
  const float dw = width - width_;
  const float dh = height - height_;
  if (dw == 0.0f && dh == 0.0f) return;
  width_ = width;
  height_ = height;
  OnSizeChanged();
  if (dependents_.empty() || resizing_) return;
  // A relation cycle comes back here while this object is still resizing: it stops there.
  resizing_ = true;
  const auto dependents = dependents_;
  for (const auto& weak : dependents) {
    if (auto dependent = weak.lock(); dependent && !dependent->disposed_) dependent->TargetResized(this, dw, dh);
  }
  std::erase_if(dependents_, [](const std::weak_ptr<UIObject>& w) { return w.expired(); });
  resizing_ = false;
}

void UIObject::TargetResized(const UIObject* target, float dw, float dh) {
  // A cycle of relations leads back to the object whose change started it: it stays as set.
  if (resizing_) return;
  float w = width_;
  float h = height_;
  for (const Relation& relation : relations_) {
    if (relation.target.lock().get() != target) continue;
    if (relation.type == RelationType::Size || relation.type == RelationType::Width) w += dw;
    if (relation.type == RelationType::Size || relation.type == RelationType::Height) h += dh;
  }
  SetSize(w, h);
}

void UIObject::SetAlpha(float alpha) { alpha_ = std::clamp(alpha, 0.0f, 1.0f); }

void UIObject::SetSortingOrder(int32_t order) {
  if (sortingOrder_ == order) return;
  sortingOrder_ = order;
  if (parent_ != nullptr) parent_->Reorder(this);
}

void UIObject::AddRelation(const std::shared_ptr<UIObject>& target, RelationType type) {
  if (!target || target.get() == this || disposed_) return;
  for (const Relation& relation : relations_) {
    if (relation.type == type && relation.target.lock() == target) return;
  }
  relations_.push_back({target, type});
  // Objects that went away (or were disposed) leave their entry behind: drop them here, so that a
  // long-lived target (the UI root) does not collect one entry per object that ever followed it.
  std::erase_if(target->dependents_, [](const std::weak_ptr<UIObject>& w) {
    auto dependent = w.lock();
    return !dependent || dependent->disposed_;
  });
  auto self = weak_from_this();
  const bool known = std::any_of(target->dependents_.begin(), target->dependents_.end(),
                                 [this](const std::weak_ptr<UIObject>& w) { return w.lock().get() == this; });
  if (!known) target->dependents_.push_back(self);
}

void UIObject::RemoveRelation(const UIObject* target, RelationType type) {
  std::erase_if(relations_, [&](const Relation& r) { return r.type == type && r.target.lock().get() == target; });
}

void UIObject::FireClick() {
  if (disposed_ || !visible_) return;
  // The listeners may dispose this object: keep it alive for the call.
  auto keep = shared_from_this();
  onClick_.Call();
}

void UIObject::Center() {
  auto area = home();
  if (!area) area = UIRoot::Instance();
  float ax = 0.0f;
  float ay = 0.0f;
  GlobalPosition(*area, ax, ay);
  float px = 0.0f;
  float py = 0.0f;
  if (parent_ != nullptr) GlobalPosition(*parent_, px, py);
  SetXY(ax + (area->width() - width_) / 2.0f - px, ay + (area->height() - height_) / 2.0f - py);
}

std::shared_ptr<UIComponent> UIObject::asCom() {
  return disposed_ ? nullptr : std::dynamic_pointer_cast<UIComponent>(shared_from_this());
}
std::shared_ptr<TextField> UIObject::asTextField() {
  return disposed_ ? nullptr : std::dynamic_pointer_cast<TextField>(shared_from_this());
}
std::shared_ptr<Button> UIObject::asButton() {
  return disposed_ ? nullptr : std::dynamic_pointer_cast<Button>(shared_from_this());
}
std::shared_ptr<ItemList> UIObject::asList() {
  return disposed_ ? nullptr : std::dynamic_pointer_cast<ItemList>(shared_from_this());
}
std::shared_ptr<Window> UIObject::asWindow() {
  return disposed_ ? nullptr : std::dynamic_pointer_cast<Window>(shared_from_this());
}
std::shared_ptr<SkeletonObject> UIObject::asSkeleton() {
  return disposed_ ? nullptr : std::dynamic_pointer_cast<SkeletonObject>(shared_from_this());
}

void UIObject::Dispose() {
  if (disposed_) return;
  disposed_ = true;
  // Keep the object alive while it leaves its parent (the parent may hold the last handle).
  const std::shared_ptr<UIObject> keep = weak_from_this().lock();
  RemoveFromParent();
  relations_.clear();
  dependents_.clear();
  onClick_.Clear();
}

}  // namespace XUI
