/*
 * Checks a window's life: loading its sources, initialising once, showing, hiding, waiting behind
 * a modal pane and moving among its siblings. RecordingWindow writes down the hooks as they run,
 * so the tests can compare the exact order of calls. ManualSource holds back its completion until
 * the test calls Finish, which makes the loading phase visible. Windows are shown on the shared
 * UIRoot, which the fixture renews for each test.
 */
#include "platform/xui/Graph.h"
#include "platform/xui/Window.h"
#include "platform/xui/XuiFixture.h"

#include <gtest/gtest.h>

using namespace XUI;

namespace {

// Records its hooks, and can defer the hide animation like an animated window.
class RecordingWindow : public Window {
 public:
  std::vector<std::string> calls;
  bool animateHide = false;

 protected:
  void OnInit() override { calls.push_back("init"); }
  void OnShown() override { calls.push_back("shown"); }
  void OnHide() override { calls.push_back("hide"); }
  // This hook has to lead to HideImmediately at some point, or the window stays on the root. With
  // animateHide set, that call is left to the test.
  void DoHideAnimation() override {
    calls.push_back("hide animation");
    if (!animateHide) HideImmediately();
  }
};

// A source that loads when told to.
class ManualSource : public IUISource {
 public:
  const std::string& fileName() const override { return name; }
  bool loaded() const override { return isLoaded; }
  // Only the latest callback is kept, and nothing is loaded until Finish.
  void Load(std::function<void()> done) override { pending = std::move(done); }
  void Finish() {
    // The flag goes up before the callback, so code run by it already sees the source as loaded.
    // The exchange empties pending first, so a second Finish does not call back again.
    isLoaded = true;
    if (pending) std::exchange(pending, {})();
  }
  std::string name = "Source";
  bool isLoaded = false;
  std::function<void()> pending;
};

class WindowTest : public OrvTest::XuiFixture {
 protected:
  // The window takes its size from the content pane, so windows made here are 300 x 200.
  std::shared_ptr<RecordingWindow> MakeWindow() {
    auto window = UIObject::Make<RecordingWindow>();
    auto pane = UIObject::Make<UIComponent>();
    pane->SetSize(300, 200);
    window->SetContentPane(pane);
    return window;
  }
};

TEST_F(WindowTest, ShowInitialisesOnceThenHideAndToggle) {
  auto window = MakeWindow();
  EXPECT_FLOAT_EQ(window->width(), 300);
  window->Show();
  window->Show();
  EXPECT_TRUE(window->isShowing());
  EXPECT_EQ(window->parent(), UIRoot::Instance().get());
  window->Hide();
  EXPECT_FALSE(window->isShowing());
  window->Hide();  // not shown: nothing
  window->ToggleStatus();
  EXPECT_TRUE(window->isShowing());
  window->animateHide = true;
  window->ToggleStatus();
  EXPECT_TRUE(window->isShowing()) << "the hide animation decides when it goes";
  window->HideImmediately();
  // Showing twice gives "init" once but "shown" twice. The Hide on a hidden window leaves no
  // entry. The last "hide" comes from the direct HideImmediately, after the animation hook had
  // left the window showing.
  EXPECT_EQ(window->calls, (std::vector<std::string>{"init", "shown", "shown", "hide animation", "hide", "shown",
                                                     "hide animation", "hide"}));
}

TEST_F(WindowTest, UiSourcesLoadBeforeInitAndTheShowWaitsForThem) {
  auto window = MakeWindow();
  auto a = std::make_shared<ManualSource>();
  auto b = std::make_shared<ManualSource>();
  window->AddUISource(a);
  window->AddUISource(b);
  window->Show();
  EXPECT_TRUE(window->calls.empty());
  // One finished source of two is not enough: init and shown both wait for the last one.
  a->Finish();
  EXPECT_FALSE(window->isInited());
  b->Finish();
  EXPECT_TRUE(window->isInited());
  EXPECT_EQ(window->calls, (std::vector<std::string>{"init", "shown"}));
}

TEST_F(WindowTest, ModalWaitHonoursRequestNumbers) {
  files["Demo_fui"] = R"({"format": 1, "id": "pk000002", "name": "Wait", "items": [
    {"id": "w", "name": "Wait", "type": "component", "width": 10, "height": 10}]})";
  Package::AddPackage("Demo", Loader());
  // The setting is an item URL, package id plus item id "w", so the package has to be added before
  // a wait pane can be made from it.
  UISettings::windowModalWaiting = "ui://pk000002w";
  auto window = MakeWindow();
  window->Show();
  window->ShowModalWait(7);
  ASSERT_TRUE(window->modalWaiting());
  EXPECT_FLOAT_EQ(window->GetChildAt(window->numChildren() - 1)->width(), 300) << "the pane covers the window";
  // A close with a number other than the pending 7 is refused and the pane stays, so a late answer
  // to another request cannot end this wait.
  EXPECT_FALSE(window->CloseModalWait(8));
  EXPECT_TRUE(window->modalWaiting());
  EXPECT_TRUE(window->CloseModalWait(7));
  EXPECT_FALSE(window->modalWaiting());
  // Without a number on either side the wait opens and closes as well.
  window->ShowModalWait();
  EXPECT_TRUE(window->CloseModalWait());
}

TEST_F(WindowTest, BringToFrontAndCenterOn) {
  auto root = UIRoot::Instance();
  auto first = MakeWindow();
  auto second = MakeWindow();
  first->Show();
  second->Show();
  EXPECT_EQ(root->GetChildIndex(first.get()), 0);
  // Both windows are children of the root; bringing the first to the front gives it the last
  // index, 1, which is drawn on top.
  first->BringToFront();
  EXPECT_EQ(root->GetChildIndex(first.get()), 1);
  // (1080 - 300) / 2 = 390 and (1920 - 200) / 2 = 860. The object centred on also becomes the
  // window's home.
  first->CenterOn(*root, true);
  EXPECT_FLOAT_EQ(first->x(), (1080 - 300) / 2.0f);
  EXPECT_FLOAT_EQ(first->y(), (1920 - 200) / 2.0f);
  EXPECT_EQ(first->home(), root);
}

}  // namespace
