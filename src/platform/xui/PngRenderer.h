#pragma once

#include "platform/xui/UIObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace XUI {

// Draws a UI tree into an image a person can look at: components as outlined boxes, graphs
// filled, pictures and skeletons as labelled placeholders, texts in their font (the default font
// when they name none), the modal layer below the topmost modal window. Uses Cairo.
class PngRenderer {
 public:
  // Draws `object` and what lies below it at `scale` pixels per UI unit (0: the UI root's content
  // scale factor) into a PNG file. Throws std::runtime_error naming the file when it cannot be
  // written, std::invalid_argument for a scale that gives no pixels or more than 16384 a side.
  static void Render(const UIObject& object, const std::string& path, float scale = 0.0f);
};

// The pixels of a PNG file, 8 bits per channel, 4 channels (B, G, R, A as stored by Cairo).
struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4

  // Reads a PNG file; throws std::runtime_error naming the file when it cannot be read.
  static PngImage Read(const std::string& path);
  // The share (0 to 1) of pixels where any channel differs from `other` by more than
  // `channelTolerance`; 1 when the sizes differ.
  double DifferingShare(const PngImage& other, int channelTolerance) const;
};

}  // namespace XUI
