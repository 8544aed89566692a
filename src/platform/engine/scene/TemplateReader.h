#pragma once

#include "platform/engine/scene/SceneObjectTemplate.h"

#include <string>
#include <string_view>

namespace Engine {

// Reads a template payload (a JSON node tree) into a TemplateNode. Every node needs a "name";
// "position" and "scale" are [x, y, z], "rotation" is a quaternion written [x, y, z, w] (stored
// normalised), "active" a bool, "components" a list of {"type", "fields"}, "children" a list of
// nodes. Unknown keys, wrong types, trees deeper than ContentLimits::kMaxTemplateDepth or larger
// than kMaxTemplateNodes throw ContentError naming `source` and the JSON path.
class TemplateReader {
 public:
  static TemplateNode Read(std::string_view json, const std::string& source);
};

}  // namespace Engine
