#pragma once

#include "platform/xui/UIObject.h"

#include <string>

namespace XUI {

// A picture from a package's atlas. The headless toolkit keeps the name of the picture and draws
// a labelled placeholder in its place.
class Image : public UIObject {
 public:
  // The package item the picture comes from ("bg", "icon_cat").
  const std::string& source() const { return source_; }
  void SetSource(std::string source) { source_ = std::move(source); }
  const char* KindName() const override { return "image"; }

 private:
  std::string source_;
};

}  // namespace XUI
