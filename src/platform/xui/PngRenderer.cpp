/*
 * Paints a tree of UI objects into an in-memory cairo surface, writes it out as a PNG, and loads
 * PNG files into pixel arrays that can be compared. Render picks the scale, sizes a white surface
 * and passes the object to Painter, which walks the tree depth first, each parent before its
 * children, handing down the pixel origin and the accumulated alpha. Images and skeletons appear
 * as labelled boxes, not as their real content. Read converts a file to one fixed pixel format,
 * which is what lets DifferingShare compare two images byte by byte.
 */
#include "platform/xui/PngRenderer.h"

#include "platform/xui/Button.h"
#include "platform/xui/Graph.h"
#include "platform/xui/Image.h"
#include "platform/xui/SkeletonObject.h"
#include "platform/xui/TextField.h"
#include "platform/xui/UIComponent.h"
#include "platform/xui/UIRoot.h"
#include "platform/xui/UISettings.h"
#include "platform/xui/Window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace XUI {

namespace {

// Frees the surface on each way out, throws included. Cairo reports a failed creation through a
// non-null error surface, so callers check the status, not the pointer.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

double Clamp(float v) { return std::clamp(static_cast<double>(v), 0.0, 1.0); }

// The inherited alpha multiplies the colour's own: 0.5 under a parent at 0.5 paints at 0.25.
void SetColor(cairo_t* cr, const Color& c, float alpha) {
  cairo_set_source_rgba(cr, Clamp(c.r), Clamp(c.g), Clamp(c.b), Clamp(c.a) * alpha);
}

// Coordinates are scaled here rather than through cairo's matrix, so line widths stay one pixel at
// any scale.
class Painter {
 public:
  Painter(cairo_t* cr, float scale) : cr_(cr), scale_(scale) {}

  // `ox` and `oy` are the parent's origin in pixels, already scaled; only the object's own offset
  // is multiplied. With scale 2, a parent at 20 and x = 5 give 30.
  void Draw(const UIObject& object, double ox, double oy, float alpha) {
    // Returning here skips the whole subtree, not just this object.
    if (!object.visible() || object.isDisposed()) return;
    alpha *= object.alpha();
    if (alpha <= 0.0f) return;
    const double x = ox + object.x() * scale_;
    const double y = oy + object.y() * scale_;
    const double w = object.width() * scale_;
    const double h = object.height() * scale_;

    // The first matching branch wins, so the general UIComponent test has to stay last.
    if (const auto* graph = dynamic_cast<const Graph*>(&object)) {
      SetColor(cr_, graph->color(), alpha);
      cairo_rectangle(cr_, x, y, w, h);
      cairo_fill(cr_);
    } else if (const auto* image = dynamic_cast<const Image*>(&object)) {
      Placeholder(x, y, w, h, image->source(), alpha, Color{0.82f, 0.82f, 0.82f, 1.0f});
    } else if (const auto* skeleton = dynamic_cast<const SkeletonObject*>(&object)) {
      std::string label = skeleton->skeletonName();
      if (skeleton->playing()) label += " (" + skeleton->animationName() + ")";
      Placeholder(x, y, w, h, label, alpha, Color{0.85f, 0.78f, 0.62f, 1.0f});
    } else if (const auto* text = dynamic_cast<const TextField*>(&object)) {
      Text(text->text(), text->font(), text->fontSize() * scale_, text->color(), text->align(), x, y, w, h, alpha);
    } else if (const auto* button = dynamic_cast<const Button*>(&object)) {
      SetColor(cr_, Color{0.78f, 0.86f, 0.96f, 1.0f}, alpha);
      cairo_rectangle(cr_, x, y, w, h);
      cairo_fill(cr_);
      Outline(x, y, w, h, alpha);
      // A "title" child is painted by the child loop below, so drawing the title here too would
      // double it. Otherwise the text is 40% of the height but at least 12 pixels: a height of 50
      // gives 20, a height of 20 gives 12.
      if (!button->GetChild("title")) {
        Text(button->title(), {}, std::max(12.0f, static_cast<float>(h) * 0.4f), Color{0.1f, 0.1f, 0.1f, 1.0f},
             TextAlign::Center, x, y, w, h, alpha);
      }
    } else if (dynamic_cast<const UIComponent*>(&object) != nullptr && dynamic_cast<const UIRoot*>(&object) == nullptr) {
      Outline(x, y, w, h, alpha);
    }

    // Tested apart from the chain above, so an object that already drew its own look still gets
    // its children drawn.
    const auto* component = dynamic_cast<const UIComponent*>(&object);
    if (component == nullptr) return;
    const auto* root = dynamic_cast<const UIRoot*>(&object);
    const Window* modal = root ? root->TopModalWindow() : nullptr;
    for (const auto& child : component->GetChildren()) {
      // The modal layer goes in just before the top modal window: it covers the siblings drawn
      // earlier and leaves the window and later siblings clear.
      if (child.get() == modal) {
        SetColor(cr_, UISettings::modalLayerColor, alpha);
        cairo_rectangle(cr_, x, y, w, h);
        cairo_fill(cr_);
      }
      // No clip is set, so children reaching outside their parent's box still show.
      Draw(*child, x, y, alpha);
    }
  }

 private:
  // The half-pixel inset puts the one-pixel stroke on whole pixels inside the box: x = 10, w = 20
  // strokes from 10.5 to 29.5 and covers 10 to 30. Without it the line would blur over two pixels.
  void Outline(double x, double y, double w, double h, float alpha) {
    SetColor(cr_, Color{0.45f, 0.45f, 0.45f, 1.0f}, alpha);
    cairo_set_line_width(cr_, 1.0);
    cairo_rectangle(cr_, x + 0.5, y + 0.5, std::max(0.0, w - 1.0), std::max(0.0, h - 1.0));
    cairo_stroke(cr_);
  }

  void Placeholder(double x, double y, double w, double h, const std::string& label, float alpha, const Color& fill) {
    SetColor(cr_, fill, alpha);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
    SetColor(cr_, Color{0.55f, 0.55f, 0.55f, 1.0f}, alpha);
    cairo_set_line_width(cr_, 1.0);
    cairo_move_to(cr_, x, y);
    cairo_line_to(cr_, x + w, y + h);
    cairo_move_to(cr_, x + w, y);
    cairo_line_to(cr_, x, y + h);
    cairo_stroke(cr_);
    Outline(x, y, w, h, alpha);
    // A quarter of the height, kept between 10 and 28 * scale + 10: at scale 1, a height of 100
    // gives 25 and a height of 200 gives 38. The upper bound stays above the lower because the
    // scale is positive.
    const float size = static_cast<float>(std::clamp(h * 0.25, 10.0, 28.0 * scale_ + 10.0));
    Text(label, {}, size, Color{0.15f, 0.15f, 0.15f, 1.0f}, TextAlign::Center, x, y, w, h, alpha);
  }

  // Lines break only at '\n'; there is no wrapping, so long lines run past the field.
  void Text(const std::string& text, const std::string& font, float size, const Color& color, TextAlign align,
            double x, double y, double w, double h, float alpha) {
    if (text.empty() || size <= 0.0f) return;
    const std::string family = FontRegistry::Resolve(font.empty() ? UISettings::defaultFont : font);
    cairo_select_font_face(cr_, family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    SetColor(cr_, color, alpha);
    cairo_font_extents_t font_extents;
    cairo_font_extents(cr_, &font_extents);
    // Lines one below the other, the block centred vertically in the field.
    std::vector<std::string> lines;
    size_t start = 0;
    // A trailing newline yields a last empty line, which counts towards the block's height.
    while (true) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    const double lineHeight = font_extents.height;
    // Two lines of 20 in a field of 100 start 30 below its top; a block taller than the field
    // starts above it.
    double top = y + (h - lineHeight * static_cast<double>(lines.size())) / 2.0;
    for (const auto& line : lines) {
      cairo_text_extents_t extents;
      cairo_text_extents(cr_, line.c_str(), &extents);
      double left = x;
      if (align == TextAlign::Center) left = x + (w - extents.x_advance) / 2.0;
      if (align == TextAlign::Right) left = x + w - extents.x_advance;
      // Cairo places text by its baseline, hence the ascent added to the line's top.
      cairo_move_to(cr_, left, top + font_extents.ascent);
      cairo_show_text(cr_, line.c_str());
      top += lineHeight;
    }
  }

  cairo_t* cr_;
  float scale_;
};

}  // namespace

// A scale of zero or less means the existing root's content scale, or 1 without a root.
void PngRenderer::Render(const UIObject& object, const std::string& path, float scale) {
  if (scale <= 0.0f) {
    const UIRoot* root = UIRoot::Existing();
    scale = root ? root->contentScaleFactor() : 1.0f;
  }
  // NaN fails the comparison above and is caught here, along with infinity.
  if (!std::isfinite(scale)) throw std::invalid_argument("PngRenderer: the scale must be a finite number above 0");
  // Rounded up so that a fractional last pixel is kept: 151.5 becomes 152.
  const double w = std::ceil(object.width() * scale);
  const double h = std::ceil(object.height() * scale);
  if (w < 1.0 || h < 1.0 || w > 16384.0 || h > 16384.0) {
    throw std::invalid_argument("PngRenderer: \"" + object.name() + "\" at scale " + std::to_string(scale) +
                                " gives an image of " + std::to_string(w) + "x" + std::to_string(h) +
                                " pixels (1 to 16384 a side)");
  }
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("PngRenderer: cannot create a " + std::to_string(w) + "x" + std::to_string(h) + " image");
  }
  Context cr(cairo_create(surface.get()));
  // Font rendering is fixed, so that the same tree gives the same pixels on every machine
  // with the same fonts.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr.get(), options);
  // The context holds its own copy of the options.
  cairo_font_options_destroy(options);
  // An opaque white ground, over which translucent objects blend.
  cairo_set_source_rgb(cr.get(), 1.0, 1.0, 1.0);
  cairo_paint(cr.get());
  Painter painter(cr.get(), scale);
  // The object is drawn at the image's origin, whatever its own position.
  painter.Draw(object, -object.x() * scale, -object.y() * scale, 1.0f);
  cairo_surface_flush(surface.get());
  const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("PngRenderer: cannot write " + path + ": " + cairo_status_to_string(status));
  }
}

PngImage PngImage::Read(const std::string& path) {
  Surface surface(cairo_image_surface_create_from_png(path.c_str()));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot read the PNG file " + path + ": " + cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  // The loaded surface may have another pixel format, so it is repainted into ARGB32, giving four
  // bytes a pixel whatever the file held.
  Surface argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface.get()),
                                          cairo_image_surface_get_height(surface.get())));
  {
    Context cr(cairo_create(argb.get()));
    cairo_set_source_surface(cr.get(), surface.get(), 0, 0);
    // SOURCE copies colour and alpha as they are instead of blending.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
  }
  cairo_surface_flush(argb.get());
  PngImage image;
  image.width = cairo_image_surface_get_width(argb.get());
  image.height = cairo_image_surface_get_height(argb.get());
  // Cairo may pad its rows, so they are copied one at a time into an array without gaps.
  const int stride = cairo_image_surface_get_stride(argb.get());
  const unsigned char* data = cairo_image_surface_get_data(argb.get());
  image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
  for (int row = 0; row < image.height; ++row) {
    std::memcpy(image.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(image.width) * 4,
                data + static_cast<size_t>(row) * static_cast<size_t>(stride), static_cast<size_t>(image.width) * 4);
  }
  return image;
}

// Gives the share of pixels, 0 to 1, with at least one channel off by more than the tolerance; a
// difference equal to it passes. Images of different sizes count as wholly different, two empty
// ones as equal.
double PngImage::DifferingShare(const PngImage& other, int channelTolerance) const {
  if (width != other.width || height != other.height || pixels.size() != other.pixels.size()) return 1.0;
  if (pixels.empty()) return 0.0;
  size_t differing = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    for (size_t c = 0; c < 4; ++c) {
      if (std::abs(static_cast<int>(pixels[i + c]) - static_cast<int>(other.pixels[i + c])) > channelTolerance) {
        ++differing;
        // A pixel counts once however many channels differ: one such pixel in four gives 0.25.
        break;
      }
    }
  }
  return static_cast<double>(differing) / static_cast<double>(pixels.size() / 4);
}

}  // namespace XUI
