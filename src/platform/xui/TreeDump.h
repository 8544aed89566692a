#pragma once

#include "platform/xui/UIObject.h"

#include <string>

namespace XUI {

// The UI tree below (and including) `object` as text, one object per line, indented by depth:
// kind, name in quotes, position and size, then what else it shows (hidden, sorting order, text,
// picture, animation). Tests and people read screens with it.
std::string DumpTree(const UIObject& object);

}  // namespace XUI
