/*
 * Exercises the static UI facade and the helpers around it: the shared tip popup, the timed
 * loading pane, the update form opened by an event, package loading by name, and the component
 * that serves package files and cats from bundles. Much of the state is static or scene-wide, such
 * as the current tip, the controller instance and the registered packages, so the order of steps
 * within a test matters. Timed behaviour is driven by frame lengths for the loading pane and by a
 * manual clock for the rotating tips.
 */
#include "ui/UiFixture.h"

#include "core/EventIdType.h"
#include "core/TimerComponent.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/xui/TextField.h"
#include "support/ManualClock.h"
#include "ui/LoadingCanvasController.h"
#include "ui/SUIHotfix.h"
#include "ui/UIHelper.h"
#include "ui/UIResourcesComponent.h"
#include "platform/engine/content/UiPackageAsset.h"
#include "platform/xui/Skeleton.h"

using namespace OrvModel;

namespace OrvTest {
namespace {

class SUIManagerTest : public UiFixture {
 protected:
  // Registers "Common" on top of the base fixture's setup, with a loader that takes each file by
  // name from the built-in resources. The tip popup is built from this package and cannot be shown
  // without it.
  void SetUp() override {
    UiFixture::SetUp();
    XUI::Package::AddPackage("Common", [](const std::string& name, const std::string&, XUI::ResourceKind,
                                          XUI::DestroyMethod& method) -> std::shared_ptr<Engine::EngineObject> {
      method = XUI::DestroyMethod::Unload;
      return Engine::Resources::Load(name);
    });
  }
};

TEST_F(SUIManagerTest, TipReusesOnePopupAndOnlyChangesItsText) {
  SUIManager::Tip("first");
  auto tip = SUIManager::tip;
  ASSERT_NE(tip, nullptr);
  SUIManager::Tip("second");
  // The same object with a new text: the second call neither stacks another popup nor rebuilds the
  // first, so the root keeps one child.
  EXPECT_EQ(SUIManager::tip, tip);
  auto root = XUI::UIRoot::Instance();
  EXPECT_EQ(root->numChildren(), 1);
  EXPECT_TRUE(root->hasAnyPopup());
  EXPECT_EQ(tip->GetChild("textContent")->asTextField()->text(), "second");
  // The popup measures 600 by 120 and is centred. On a root 1,080 wide, for example, x is (1080 -
  // 600) / 2 = 240.
  EXPECT_FLOAT_EQ(tip->x(), (root->width() - 600) / 2);
  EXPECT_FLOAT_EQ(tip->y(), (root->height() - 120) / 2);
  // Without the "Common" package there is nothing to show: a clear error, no crash.
  SUIManager::tip.reset();
  // The stored tip was dropped first because a live one would simply be reused, and the missing
  // package would go unnoticed.
  XUI::Package::RemovePackage("Common");
  SUIManager::Tip("third");
  EXPECT_EQ(log.Texts(LogSeverity::Error),
            std::vector<std::string>{"SUIManager.Tip: the package \"Common\" has no component \"Tip\"; not shown: third"});
}

TEST_F(SUIManagerTest, ShowLoadingTwiceMakesOnePaneThatGoesThreeSecondsAfterTheFirstCall) {
  auto* host = Engine::SceneObject::Create("Loading");
  auto* controller = host->AddComponent<LoadingCanvasController>();  // the engine calls Awake
  EXPECT_EQ(LoadingCanvasController::instance, controller);
  auto root = XUI::UIRoot::Instance();
  controller->showLoading();
  auto pane = controller->_modalWaitPane;
  ASSERT_NE(pane, nullptr);
  // The largest 32-bit signed integer, so no sibling can have a higher sorting order than the
  // pane.
  EXPECT_EQ(pane->sortingOrder(), 2147483647);
  EXPECT_FLOAT_EQ(pane->width(), root->width());
  // Ten frames of 0.1 s put the second call at 1.0 s. The next 19 reach 2.9 s and one more reaches
  // 3.0 s, where the pane goes. The second call does not extend its life, or it would last until
  // 4.0 s.
  for (int i = 0; i < 10; ++i) Frame(0.1f);
  controller->showLoading();
  EXPECT_EQ(controller->_modalWaitPane, pane) << "the pane is made once";
  for (int i = 0; i < 19; ++i) Frame(0.1f);
  EXPECT_FALSE(pane->isDisposed()) << "2.9 s after the first call";
  Frame(0.1f);
  EXPECT_TRUE(pane->isDisposed()) << "3 s after the first call";
  EXPECT_EQ(root->numChildren(), 0);
  // These frames carry the time to 4.0 s, where the second call's own timer ends. It must cope
  // with a pane that is already disposed.
  for (int i = 0; i < 10; ++i) Frame(0.1f);  // the second call's timer: an already removed pane
  controller->showLoading();
  EXPECT_NE(controller->_modalWaitPane, pane) << "a disposed pane is made anew";
  // A second controller destroys its own scene object.
  auto* other = Engine::SceneObject::Create("Loading2");
  // A weak handle is kept because the object may be freed once it is destroyed. The check below
  // accepts either an expired handle or an object that is no longer alive.
  const auto otherHandle = other->WeakHandle();
  other->AddComponent<LoadingCanvasController>();
  EXPECT_EQ(LoadingCanvasController::instance, controller);
  // Destruction is deferred to the next frame, and a frame of zero length carries it out without
  // moving time on.
  Frame(0.0f);
  EXPECT_TRUE(otherHandle.expired() || !otherHandle.lock()->IsAlive()) << "destroyed in the next frame";
  Engine::SceneObject::Destroy(host);
}

TEST_F(SUIManagerTest, LoadingBeginOpensTheUpdateFormWhichRotatesItsTips) {
  ManualClock clock(1'700'000'000'000);
  Game::EventSystem()->Run(EventIdType::LoadingBegin);
  auto form = SUIManager::GetUI<SUIHotfix>();
  ASSERT_EQ(form, nullptr) << "the test resources hold no UI/GengXin: logged, nothing shown";
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "package \"UI/GengXin\": the package file \"UI/GengXin_fui\" was not found"));

  // With a "loading" component with "ntip" in a package of that name the form opens.
  std::string description = kTestPackage;
  // Each length equals that of the text being replaced (6, 7 and 15 characters), and only the
  // first match changes. Should a text vanish from the test package, find returns npos and replace
  // throws, so the test cannot go on with a wrong package.
  description.replace(description.find("\"Test\""), 6, "\"GengXin\"");
  description.replace(description.find("\"Panel\""), 7, "\"loading\"");
  // The authored text gives the tip something to overwrite. Without it, an empty field after
  // opening would prove nothing.
  description.replace(description.find("\"name\": \"ntip\","), 15, "\"name\": \"ntip\", \"text\": \"authored\",");
  // Registered under the path the form loads from, while the name inside the description is the
  // short "GengXin" that the form ends up with. The loader captures the description by reference,
  // so the string has to stay alive while files may be loaded.
  XUI::Package::AddPackage("UI/GengXin", [&](const std::string&, const std::string&, XUI::ResourceKind,
                                             XUI::DestroyMethod& method) -> std::shared_ptr<Engine::EngineObject> {
    method = XUI::DestroyMethod::Unload;
    return std::make_shared<Engine::UiPackageAsset>("GengXin_fui", description);
  });
  Game::EventSystem()->Run(EventIdType::LoadingBegin);
  form = SUIManager::GetUI<SUIHotfix>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->pakName, "GengXin");
  auto tip = form->GComponent()->GetChild("ntip")->asTextField();
  EXPECT_EQ(tip->text(), "") << "the first (empty) tip replaces the authored text at once";
  // The tips are empty, so a marker is written before each step to make the next change visible.
  // The tip set on opening plus 14 passes of 2,000 ms make 15, and the marker written after them
  // stays.
  for (int pass = 0; pass < 14; ++pass) {
    tip->SetText("marker");
    clock.Advance(2000);
    Frame();
    EXPECT_EQ(tip->text(), "") << "pass " << pass;
  }
  tip->SetText("marker");
  clock.Advance(2000);
  Frame();
  EXPECT_EQ(tip->text(), "marker") << "15 tips, then the rotation ends";
  SUIManager::RemoveUI<SUIHotfix>();
  EXPECT_TRUE(form->isDisposed);
}

TEST_F(SUIManagerTest, ResourceUrlsAndPackageLoadingByName) {
  EXPECT_EQ(UIHelper::GetResourceURL("bg"), "ui://Resource/bg");
  EXPECT_EQ(UIHelper::GetResourceURL("bg", "Common"), "ui://Common/bg");
  // An empty resource name gives an empty URL, not one that ends after the package.
  EXPECT_EQ(UIHelper::GetResourceURL("", "Common"), "");
  // Counting loader calls shows whether a package was really read again or the registered one was
  // kept.
  int loads = 0;
  auto loader = [&](const std::string& name) -> std::shared_ptr<Engine::EngineObject> {
    ++loads;
    return Engine::Resources::Load(name);
  };
  UIHelper::LoadPackage("Test", loader);
  UIHelper::LoadPackage("Test", loader);
  EXPECT_EQ(loads, 1) << "registered once";
  const auto before = XUI::Package::GetByName("Test");
  // With the flag set, the registered package is replaced by a new object, so a reference taken
  // earlier no longer matches what the lookup returns.
  UIHelper::LoadPackage("Test", loader, true);
  EXPECT_EQ(loads, 2) << "the language flag reloads";
  EXPECT_NE(XUI::Package::GetByName("Test"), before);
  UIHelper::LoadPackage("Test", loader, false);
  EXPECT_EQ(loads, 2);
}

TEST_F(SUIManagerTest, UIResourcesFindPackageFilesAndCats) {
  auto* resources = Game::Scene()->AddComponent<UIResourcesComponent>();
  EXPECT_EQ(UIResourcesComponent::Instance, resources);
  // Two kinds of failure: asking before Load throws, while an unknown name after a successful Load
  // gives null.
  EXPECT_THROW(resources->GetGObject("Test_fui"), Exception) << "before Load there is no template";
  // The helper returns an empty string on success and the error text on failure.
  ASSERT_EQ(LoadUIResources(*resources), "");
  ASSERT_NE(resources->GetGObject("Test_fui"), nullptr);
  EXPECT_EQ(resources->GetGObject("Nope_fui"), nullptr);
  auto cat = resources->GetCat("CatOrange");
  ASSERT_NE(cat, nullptr);
  EXPECT_EQ(XUI::Skeleton::Read(cat->bytes(), "cat")->animations().size(), 1u);
  resources->Load2();
  EXPECT_NE(resources->GetGObject("Common_fui"), nullptr);
  EXPECT_NE(resources->GetCat("CatOrange"), nullptr) << "Load2 keeps the cats";
  // A bundle that is missing fails the load.
  std::filesystem::remove(folder / "content" / "cat.bndl");
  // Both components are made anew after the file is deleted, so the load cannot be served from
  // what the old ones already hold.
  Game::Scene()->RemoveComponent<ResourcesComponent>();
  Game::Scene()->AddComponent<ResourcesComponent>();
  Game::Scene()->RemoveComponent<UIResourcesComponent>();
  auto* again = Game::Scene()->AddComponent<UIResourcesComponent>();
  EXPECT_NE(LoadUIResources(*again), "") << "a missing cat bundle fails Load";
  // The UI bundle is taken before the cat bundle, so a failure at the cats leaves the first field
  // set and the second null. Nothing is rolled back.
  EXPECT_NE(again->_XUIResources, nullptr) << "what was taken before the failure stays";
  EXPECT_EQ(again->_CatResources, nullptr);
}

}  // namespace
}  // namespace OrvTest
