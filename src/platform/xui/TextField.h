#pragma once

#include "platform/xui/UIObject.h"

#include <string>

namespace XUI {

// Horizontal placement of a text within its field.
enum class TextAlign { Left, Center, Right };

// A line (or lines) of text drawn in a font. An empty font name means the default font
// (UISettings). Texts made from a package take the translation source's text for their string id
// when it has one.
class TextField : public UIObject {
 public:
  const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  // The string id under which the translation source may hold this text (empty: none).
  const std::string& textId() const { return textId_; }
  // Sets the id and, when the translation source knows it, the translated text.
  void SetTextId(std::string id);

  const std::string& font() const { return font_; }
  void SetFont(std::string font) { font_ = std::move(font); }
  float fontSize() const { return fontSize_; }
  void SetFontSize(float size) { fontSize_ = size > 0.0f ? size : fontSize_; }
  const Color& color() const { return color_; }
  void SetColor(Color color) { color_ = color; }
  TextAlign align() const { return align_; }
  void SetAlign(TextAlign align) { align_ = align; }

  const char* KindName() const override { return "text"; }

 private:
  std::string text_;
  std::string textId_;
  std::string font_;
  float fontSize_ = 24.0f;
  Color color_{0.0f, 0.0f, 0.0f, 1.0f};
  TextAlign align_ = TextAlign::Left;
};

}  // namespace XUI
