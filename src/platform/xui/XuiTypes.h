#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace XUI {

// A colour on the engine's scale: 1.0 is full intensity. Channels may lie outside [0, 1] (a
// caller may pass 0-255 values); drawing clamps each to [0, 1].
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;
  bool operator==(const Color&) const = default;
};

// How one object follows another object's size.
enum class RelationType {
  Size,    // width and height change by the target's change
  Width,   // only the width follows
  Height,  // only the height follows
};

// How the UI root turns a design size into a content scale factor.
enum class ScreenMatchMode {
  MatchWidthOrHeight,  // the smaller of the two ratios: the whole design fits on screen
  MatchWidth,          // screen width / design width
  MatchHeight,         // screen height / design height
};

// What a package file is, as asked of a loader callback.
enum class ResourceKind {
  Description,  // the package's description (JSON)
  Atlas,        // a texture atlas
  Skeleton,     // skeleton data of an animated object
};

// How the toolkit lets go of a resource a loader gave it when the package is removed.
enum class DestroyMethod {
  Unload,   // drop the toolkit's reference; the owner (a bundle, the resources) keeps the object
  Destroy,  // release the resource's payload as well (the toolkit owned it)
};

// A malformed package description, skeleton or package file: the message names the package (or
// file) and the element at fault.
class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace XUI
