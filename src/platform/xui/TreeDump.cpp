/*
 * Walks the tree depth first, parents before children and children in list order, appending every
 * line to one shared string.
 */
#include "platform/xui/TreeDump.h"

#include "platform/xui/Button.h"
#include "platform/xui/Image.h"
#include "platform/xui/SkeletonObject.h"
#include "platform/xui/TextField.h"
#include "platform/xui/UIComponent.h"

#include <cmath>
#include <sstream>

namespace XUI {

namespace {

// Rounds to one decimal and drops a trailing zero: 0.25 gives "0.3" and 5.0 gives "5". Small float
// noise thus does not change a dump.
std::string Num(float v) {
  const float rounded = std::round(v * 10.0f) / 10.0f;
  std::ostringstream out;
  out << rounded;
  return out.str();
}

// Writes two spaces per level, then a line such as: text "title" (10,20.5 100x30) hidden. Details
// at their usual value, such as sorting order 0 or full alpha, are left out.
void Dump(const UIObject& object, int depth, std::string& out) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += object.KindName();
  out += " \"" + object.name() + "\" (" + Num(object.x()) + "," + Num(object.y()) + " " + Num(object.width()) + "x" +
         Num(object.height()) + ")";
  if (!object.visible()) out += " hidden";
  if (object.sortingOrder() != 0) out += " sort=" + std::to_string(object.sortingOrder());
  if (object.alpha() < 1.0f) out += " alpha=" + Num(object.alpha());
  // The casts are independent tests, so each type adds its own part. A text is shown even when
  // empty, a button title only when set.
  if (const auto* text = dynamic_cast<const TextField*>(&object)) out += " text=\"" + text->text() + "\"";
  if (const auto* button = dynamic_cast<const Button*>(&object)) {
    if (!button->title().empty()) out += " title=\"" + button->title() + "\"";
  }
  if (const auto* image = dynamic_cast<const Image*>(&object)) out += " src=\"" + image->source() + "\"";
  if (const auto* skeleton = dynamic_cast<const SkeletonObject*>(&object)) {
    out += " skeleton=\"" + skeleton->skeletonName() + "\"";
    if (skeleton->playing()) out += " playing=\"" + skeleton->animationName() + "\"";
  }
  out += "\n";
  if (const auto* component = dynamic_cast<const UIComponent*>(&object)) {
    // Only components have children, so the recursion ends at other objects.
    for (const auto& child : component->GetChildren()) Dump(*child, depth + 1, out);
  }
}

}  // namespace

std::string DumpTree(const UIObject& object) {
  std::string out;
  Dump(object, 0, out);
  return out;
}

}  // namespace XUI
