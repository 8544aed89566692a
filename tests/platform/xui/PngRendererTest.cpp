/*
 * Renders object trees to a PNG file, reads the file back and checks single pixels. Positions are
 * given in UI units and multiplied by the render scale, so each sampled pixel is chosen to fall
 * inside one known object. The image comparison and the refused sizes and paths are checked as
 * well.
 */
#include "platform/xui/Graph.h"
#include "platform/xui/Image.h"
#include "platform/xui/PngRenderer.h"
#include "platform/xui/TextField.h"
#include "platform/xui/UIComponent.h"
#include "platform/xui/Window.h"
#include "platform/xui/XuiFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace XUI;

namespace {

class PngRendererTest : public OrvTest::XuiFixture {
 protected:
  // Removing a file that was never written is no error, so tests that fail before rendering clean
  // up the same way.
  void TearDown() override {
    std::filesystem::remove(path);
    XuiFixture::TearDown();
  }
  // B, G, R, A of one pixel.
  static std::array<int, 4> Pixel(const PngImage& image, int x, int y) {
    // Rows are stored one after another with four bytes per pixel: in an image 400 wide, x 1 and y
    // 2 start at (2 * 400 + 1) * 4 = 3204. There is no bounds check, so the caller must stay
    // inside the image.
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
  }
  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's image.
  std::string path = (std::filesystem::temp_directory_path() / ("orv-xui-" + std::to_string(::getpid()) + ".png")).string();
};

TEST_F(PngRendererTest, DrawsGraphsTextsAndPlaceholdersAtTheScale) {
  auto screen = UIObject::Make<UIComponent>();
  screen->SetSize(200, 100);
  auto red = UIObject::Make<Graph>();
  red->SetSize(50, 50);
  red->SetColor(Color{1, 0, 0, 1});
  screen->AddChild(red);
  auto hidden = UIObject::Make<Graph>();
  hidden->SetSize(200, 100);
  hidden->SetVisible(false);
  screen->AddChild(hidden);
  auto text = UIObject::Make<TextField>();
  text->SetXY(100, 0);
  text->SetSize(100, 50);
  text->SetText("Hi");
  text->SetFontSize(40);
  screen->AddChild(text);
  auto picture = UIObject::Make<Image>();
  picture->SetXY(0, 50);
  picture->SetSize(100, 50);
  picture->SetSource("bg");
  screen->AddChild(picture);

  // At scale 2 the red graph covers pixels 0 to 99 both ways, the text box starts at x 200 and the
  // picture at y 100. The samples below rely on these areas not overlapping.
  PngRenderer::Render(*screen, path, 2.0f);
  const PngImage image = PngImage::Read(path);
  ASSERT_EQ(image.width, 400);
  ASSERT_EQ(image.height, 200);
  EXPECT_EQ(Pixel(image, 50, 50), (std::array<int, 4>{0, 0, 255, 255})) << "the red graph, scaled";
  EXPECT_EQ(Pixel(image, 150, 50), (std::array<int, 4>{255, 255, 255, 255})) << "white background, hidden graph not drawn";
  int dark = 0;
  for (int y = 0; y < 100; ++y) {
    // Index 0 is the blue byte, which is low for dark text and 255 on the white background.
    for (int x = 200; x < 400; ++x) dark += Pixel(image, x, y)[0] < 128 ? 1 : 0;
  }
  EXPECT_GT(dark, 200) << "the text is drawn";
  EXPECT_EQ(Pixel(image, 10, 160), (std::array<int, 4>{209, 209, 209, 255})) << "the picture's placeholder fill";

  EXPECT_DOUBLE_EQ(image.DifferingShare(image, 0), 0.0);
  PngImage other = image;
  // This turns the first pixel's blue byte from 0 to 255. One pixel of 80000 then differs at
  // tolerance 2, and none at 255, since the difference must exceed the tolerance.
  other.pixels[0] ^= 0xff;
  EXPECT_DOUBLE_EQ(other.DifferingShare(image, 2), 1.0 / (400 * 200));
  EXPECT_DOUBLE_EQ(other.DifferingShare(image, 255), 0.0);
  // Images of different size count as wholly different, whatever the tolerance.
  other.width = 10;
  EXPECT_DOUBLE_EQ(other.DifferingShare(image, 255), 1.0);
}

TEST_F(PngRendererTest, TheModalLayerDimsWhatLiesBelowTheTopModalWindow) {
  auto root = UIRoot::Instance();
  auto below = UIObject::Make<Graph>();
  below->SetSize(1080, 1920);
  below->SetColor(Color{0, 0, 1, 1});
  root->AddChild(below);
  auto window = UIObject::Make<Window>();
  auto pane = UIObject::Make<UIComponent>();
  pane->SetSize(10, 10);
  window->SetContentPane(pane);
  window->modal = true;
  window->Show();
  // The colour is set after Show and still appears in the image, so it is read no earlier than the
  // render.
  UISettings::modalLayerColor = Color{186, 85, 211, 0.4f};  // channels above full scale are clamped
  PngRenderer::Render(*root, path, 0.1f);
  const PngImage image = PngImage::Read(path);
  // The bytes come blue first. Clamped to white at 0.4 over pure blue, blue stays 255, while green
  // and red become 0.4 * 255 = 102.
  const auto p = Pixel(image, 50, 100);
  EXPECT_NEAR(p[0], 255, 2);
  EXPECT_NEAR(p[1], 102, 2) << "0.4 white over blue";
  EXPECT_NEAR(p[2], 102, 2);
}

TEST_F(PngRendererTest, RefusesSizesAndPathsItCannotWrite) {
  auto empty = UIObject::Make<UIComponent>();
  // An object with no size and one that would be 100000 pixels a side are both argument errors;
  // files that cannot be opened are runtime errors.
  EXPECT_THROW(PngRenderer::Render(*empty, path, 1.0f), std::invalid_argument);
  empty->SetSize(100, 100);
  EXPECT_THROW(PngRenderer::Render(*empty, path, 1000.0f), std::invalid_argument);
  EXPECT_THROW(PngRenderer::Render(*empty, "/nonexistent-folder/x.png", 1.0f), std::runtime_error);
  EXPECT_THROW(PngImage::Read("/nonexistent-folder/x.png"), std::runtime_error);
}

}  // namespace
