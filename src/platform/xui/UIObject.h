#pragma once

#include "platform/xui/EventListener.h"
#include "platform/xui/XuiTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace XUI {

class UIComponent;
class TextField;
class Button;
class ItemList;
class Window;
class SkeletonObject;

// Every object of the UI tree: a name, a parent, a position and size in the UI root's logical
// units, visibility, a sorting order among its siblings, size relations to other objects and a
// click listener. Objects live in shared handles: the parent holds its children, and code may keep
// a handle to an object after it was disposed (isDisposed() then reads true; a disposed object
// takes no part in the tree). Create them with Make<T>(). Main thread only.
class UIObject : public std::enable_shared_from_this<UIObject> {
 public:
  UIObject();
  virtual ~UIObject();
  UIObject(const UIObject&) = delete;
  UIObject& operator=(const UIObject&) = delete;

  // A new object of kind T in a shared handle.
  template <class T, class... Args>
  static std::shared_ptr<T> Make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
  }

  // The object's name (authored in its package, or set by code); may be empty.
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Unique in the process, never reused.
  uint64_t id() const { return id_; }
  // The "ui://" URL of the package item it was made from; empty for objects made by code.
  const std::string& resourceURL() const { return resourceURL_; }
  void SetResourceURL(std::string url) { resourceURL_ = std::move(url); }

  // The component holding it, or null.
  UIComponent* parent() const { return parent_; }
  // Whether the chain of parents reaches the UI root.
  bool onStage() const;
  // Removes it from its parent (not disposed); does nothing without a parent.
  void RemoveFromParent();

  float x() const { return x_; }
  float y() const { return y_; }
  void SetXY(float x, float y);
  float width() const { return width_; }
  float height() const { return height_; }
  // Resizes; objects with a size relation to this one follow. Negative sizes become 0.
  void SetSize(float width, float height);

  bool visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  // Opacity in [0, 1].
  float alpha() const { return alpha_; }
  void SetAlpha(float alpha);

  // Higher draws above its siblings; equal orders keep the order of adding. Changing it moves the
  // object among its siblings.
  int32_t sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int32_t order);

  // Makes this object follow `target`'s size changes (added once per target and type). A relation
  // to itself is ignored; relations that form a cycle are applied once per change.
  void AddRelation(const std::shared_ptr<UIObject>& target, RelationType type);
  void RemoveRelation(const UIObject* target, RelationType type);
  // Number of relations this object has.
  size_t RelationCount() const { return relations_.size(); }
  // Number of objects recorded as following this one (entries of gone objects included until
  // the next relation to this object is added).
  size_t DependentCount() const { return dependents_.size(); }

  // The click listeners.
  EventListener& onClick() { return onClick_; }
  // Delivers a click (input, tests): calls the click listeners unless disposed or invisible.
  void FireClick();

  // The object whose area Center() centres within; the UI root when unset or gone.
  void SetHome(const std::shared_ptr<UIObject>& home) { home_ = home; }
  std::shared_ptr<UIObject> home() const { return home_.lock(); }
  // Places the object in the middle of its home (the UI root by default).
  void Center();

  // The same object viewed as a component, text field, button, list, window or skeleton; null
  // when it is not one (or is disposed).
  std::shared_ptr<UIComponent> asCom();
  std::shared_ptr<TextField> asTextField();
  std::shared_ptr<Button> asButton();
  std::shared_ptr<ItemList> asList();
  std::shared_ptr<Window> asWindow();
  std::shared_ptr<SkeletonObject> asSkeleton();

  // Takes it out of its parent, drops its relations and listeners and marks it disposed.
  // Disposing twice does nothing.
  virtual void Dispose();
  bool isDisposed() const { return disposed_; }

  // The kind as written in package descriptions and tree dumps ("component", "text", ...).
  virtual const char* KindName() const { return "object"; }

 protected:
  // Called after the size changed (components lay out, lists place items).
  virtual void OnSizeChanged() {}

 private:
  friend class UIComponent;
  struct Relation {
    std::weak_ptr<UIObject> target;
    RelationType type;
  };
  void TargetResized(const UIObject* target, float dw, float dh);

  std::string name_;
  uint64_t id_;
  std::string resourceURL_;
  UIComponent* parent_ = nullptr;
  float x_ = 0.0f;
  float y_ = 0.0f;
  float width_ = 0.0f;
  float height_ = 0.0f;
  float alpha_ = 1.0f;
  bool visible_ = true;
  bool disposed_ = false;
  bool resizing_ = false;
  int32_t sortingOrder_ = 0;
  std::vector<Relation> relations_;
  std::vector<std::weak_ptr<UIObject>> dependents_;
  EventListener onClick_;
  std::weak_ptr<UIObject> home_;
};

}  // namespace XUI
