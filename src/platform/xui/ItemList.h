#pragma once

#include "platform/xui/UIComponent.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace XUI {

// How a list places its items.
enum class ListLayout { Column, Row };

// A component whose children are items made from one package item (the default item), placed one
// after the other, and filled by an item renderer. Removed items wait in a pool for reuse.
class ItemList : public UIComponent {
 public:
  // Called for every item when the item count is set: (index, item).
  using ItemRenderer = std::function<void(int, UIObject&)>;

  // The "ui://" URL items are made from.
  const std::string& defaultItem() const { return defaultItem_; }
  void SetDefaultItem(std::string url) { defaultItem_ = std::move(url); }
  ItemRenderer itemRenderer;

  ListLayout layout() const { return layout_; }
  void SetLayout(ListLayout layout);
  // Space between items.
  float lineGap() const { return lineGap_; }
  void SetLineGap(float gap);

  // Makes (or takes from the pool) an item from `url` (the default item when empty); null when the
  // URL names no package item.
  std::shared_ptr<UIObject> GetFromPool(const std::string& url = {});
  // Adds an item made from `url` (the default item when empty) at the end; null when it cannot be made.
  std::shared_ptr<UIObject> AddItemFromPool(const std::string& url = {});
  // Removes an item and keeps it in the pool.
  void RemoveChildToPool(const UIObject* item);

  int numItems() const { return numChildren(); }
  // Grows or shrinks the list to `count` items (0 to 100,000), then calls the item renderer for
  // each item in order. Items that cannot be made stop the growth (the count is then lower).
  void SetNumItems(int count);
  // Number of items waiting in the pool.
  size_t PoolSize() const { return pool_.size(); }

  void Dispose() override;
  const char* KindName() const override { return "list"; }

  // The largest item count a list accepts.
  static constexpr int kMaxItems = 100000;

 private:
  void Layout();

  std::string defaultItem_;
  ListLayout layout_ = ListLayout::Column;
  float lineGap_ = 0.0f;
  std::vector<std::shared_ptr<UIObject>> pool_;
};

}  // namespace XUI
