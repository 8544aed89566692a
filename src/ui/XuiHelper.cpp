#include "ui/XuiHelper.h"

namespace OrvModel {

namespace {

// Bounded like the toolkit's trees, so a hand-built tree cannot exhaust the stack.
constexpr int kMaxDepth = 256;

std::shared_ptr<XUI::UIObject> Search(const XUI::UIComponent& component, const std::string& childName, int depth) {
  if (auto direct = component.GetChild(childName)) return direct;
  if (depth >= kMaxDepth) return nullptr;
  // The child count is read again on every pass.
  for (int i = 0; i < component.numChildren(); ++i) {
    auto child = component.GetChildAt(i);
    auto* inner = child ? dynamic_cast<XUI::UIComponent*>(child.get()) : nullptr;
    if (inner == nullptr) continue;
    if (auto found = Search(*inner, childName, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<XUI::UIObject> XuiHelper::GetGObj(const std::shared_ptr<XUI::UIComponent>& component,
                                                  const std::string& childName) {
  if (!component) return nullptr;
  return Search(*component, childName, 0);
}

}  // namespace OrvModel
