// The update form of the demo content as a person sees it: its tree as text and as a PNG image
// compared with the checked-in golden image. After an intended change of the form or the renderer,
// regenerate the image with:
//   ORV_UPDATE_GOLDEN=1 build/dev/tests/orv_ui_tests --gtest_filter='UpdateFormGolden*'

#include "ui/UiFixture.h"

#include "platform/xui/PngRenderer.h"
#include "platform/xui/TreeDump.h"
#include "ui/SUIHotfix.h"

#include <cstdlib>

using namespace OrvModel;

namespace OrvTest {
namespace {

class UpdateFormGoldenTest : public UiFixture {};

TEST_F(UpdateFormGoldenTest, TheDemoUpdateFormLooksAsRecorded) {
  Engine::Resources::SetRoot(ORV_DEMO_RESOURCES_DIR);
  manager->ScreenMatch();
  auto form = SUIManager::AddUI<SUIHotfix>();
  ASSERT_NE(form, nullptr);
  const std::string tree = XUI::DumpTree(*form->GObject);
  EXPECT_EQ(tree.substr(0, tree.find('\n')), "component \"loading\" (0,0 1173.4x1919.1) sort=100");
  EXPECT_NE(tree.find("skeleton \"cat\" (390,640 300x260) skeleton=\"CatOrange\" playing=\"idle\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("text \"title\" (0,1060 1080x80) text=\"Updating game content\""), std::string::npos) << tree;

  const std::string golden = std::string(ORV_UI_GOLDEN_DIR) + "/update-form.png";
  const std::string actual = (folder / "update-form.png").string();
  // Half the screen's pixels keep the image small; the layout is the same.
  const float scale = XUI::UIRoot::Instance()->contentScaleFactor() * 0.5f;
  XUI::PngRenderer::Render(*XUI::UIRoot::Instance(), actual, scale);
  if (std::getenv("ORV_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::copy_file(actual, golden, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "golden image written: " << golden;
  }
  const XUI::PngImage expected = XUI::PngImage::Read(golden);
  const XUI::PngImage got = XUI::PngImage::Read(actual);
  ASSERT_EQ(got.width, 540);
  ASSERT_EQ(got.height, 960);
  // Font rasterisers differ a little between versions: a few pixels may move by a few levels.
  EXPECT_LT(got.DifferingShare(expected, 16), 0.005) << "compare " << actual << " with " << golden;
}

}  // namespace
}  // namespace OrvTest
