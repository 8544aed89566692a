/*
 * Fills a list by recycling: items that leave go into a pool, and new places are filled from the
 * pool before the package builds anything. SetNumItems drives this, then positions the items and
 * hands each one to the renderer. Layout has to run again after a change of membership, direction
 * or gap, because this code computes positions only there.
 */
#include "platform/xui/ItemList.h"

#include "platform/xui/Package.h"

#include <algorithm>
#include <stdexcept>

namespace XUI {

void ItemList::SetLayout(ListLayout layout) {
  layout_ = layout;
  Layout();
}

void ItemList::SetLineGap(float gap) {
  lineGap_ = std::max(0.0f, gap);
  Layout();
}

std::shared_ptr<UIObject> ItemList::GetFromPool(const std::string& url) {
  const std::string& wanted = url.empty() ? defaultItem_ : url;
  // Both URL forms (by id, by name) name the same item: compare the items they name.
  const PackageItem* item = Package::GetItemByURL(wanted);
  // The last one pooled comes back first: shrinking and growing again restores the order.
  for (auto it = pool_.rbegin(); it != pool_.rend(); ++it) {
    const std::string& pooled = (*it)->resourceURL();
    // The null check matters: two URLs that name nothing would otherwise compare equal.
    if (pooled == wanted || (item != nullptr && Package::GetItemByURL(pooled) == item)) {
      auto pooledItem = *it;
      // base() of a reverse iterator lies one past its element, so the base of the next one is the
      // element itself.
      pool_.erase(std::next(it).base());
      return pooledItem;
    }
  }
  if (wanted.empty()) return nullptr;
  return Package::CreateObjectFromURL(wanted);
}

std::shared_ptr<UIObject> ItemList::AddItemFromPool(const std::string& url) {
  auto item = GetFromPool(url);
  if (!item) return nullptr;
  item->SetVisible(true);
  AddChild(item);
  Layout();
  return item;
}

void ItemList::RemoveChildToPool(const UIObject* item) {
  auto handle = RemoveChild(item, false);
  if (!handle) return;
  pool_.push_back(std::move(handle));
  Layout();
}

void ItemList::SetNumItems(int count) {
  if (count < 0 || count > kMaxItems) {
    throw std::invalid_argument("list \"" + name() + "\": the item count must lie in 0.." + std::to_string(kMaxItems));
  }
  while (numChildren() > count) RemoveChildToPool(GetChildAt(numChildren() - 1).get());
  // Going from 5 items to 3 pools item 4, then item 3; growing back to 5 takes item 3 first, then
  // item 4.
  while (numChildren() < count) {
    auto item = GetFromPool();
    // Without the break, a default item that cannot be made would loop forever.
    if (!item) break;
    item->SetVisible(true);
    AddChild(item);
  }
  Layout();
  if (!itemRenderer) return;
  // The renderer may change the list: go through a snapshot.
  const auto items = GetChildren();
  for (size_t i = 0; i < items.size(); ++i) itemRenderer(static_cast<int>(i), *items[i]);
}

// Heights of 20 and 30 with a gap of 5 put the third item at 60.
void ItemList::Layout() {
  float offset = 0.0f;
  for (const auto& item : GetChildren()) {
    if (layout_ == ListLayout::Column) {
      item->SetXY(0.0f, offset);
      offset += item->height() + lineGap_;
    } else {
      item->SetXY(offset, 0.0f);
      offset += item->width() + lineGap_;
    }
  }
}

void ItemList::Dispose() {
  if (isDisposed()) return;
  // Pooled items are not children of the list, so they are disposed here.
  for (auto& item : pool_) item->Dispose();
  pool_.clear();
  UIComponent::Dispose();
}

}  // namespace XUI
