#pragma once

#include "platform/xui/UIObject.h"

namespace XUI {

// A plain filled rectangle (backgrounds, dimmers, bars).
class Graph : public UIObject {
 public:
  const Color& color() const { return color_; }
  void SetColor(Color color) { color_ = color; }
  const char* KindName() const override { return "graph"; }

 private:
  Color color_{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace XUI
