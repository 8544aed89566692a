/*
 * Checks how the manager creates, shows, stacks, hides and releases forms of each kind, and how it
 * fits them to the screen. Forms are asked for by type. The manager keeps the known instances, a
 * map of shown forms and a stack, and Counts() reports these three sizes in that order. The test
 * forms write their lifecycle calls to a shared journal, so the tests can check the order of steps
 * as well as the end state. A form and its on-screen object have separate lives: hiding releases
 * the object, while the form may stay known and build a new one later.
 */
#include "ui/UiFixture.h"
#include "ui/UIResourcesComponent.h"

#include <algorithm>

#include "platform/xui/TreeDump.h"

using namespace OrvModel;
using OrvTest::formJournal;

namespace OrvTest {
namespace {

class UIManagerComponentTest : public UiFixture {
 protected:
  // Turns the compile-time type into the runtime key the manager works with. The result is the
  // base type, and is null when no form could be made.
  template <class T>
  Ref<BaseUIForms> Show() {
    return manager->ShowUIForms(TypeInfo::Of<T>());
  }
  template <class T>
  void Close() {
    manager->CloseUIForms(TypeInfo::Of<T>());
  }
};

TEST_F(UIManagerComponentTest, NormalFormsAreShownOnceAndDroppedWhenClosed) {
  auto form = Show<NormalForm>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Counts(), (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(form->GObject->parent(), XUI::UIRoot::Instance().get());
  EXPECT_EQ(form->GObject->sortingOrder(), 100);
  EXPECT_EQ(manager->GetUI<NormalForm>(), form);
  Close<NormalForm>();
  // Closing a Normal form removes it from the known instances too, not just from the shown map.
  // Stack forms differ: they stay known after they are popped.
  EXPECT_EQ(Counts(), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_TRUE(form->GObject->isDisposed());
  auto again = Show<NormalForm>();
  // The first form is still held here, so a different address really means a new instance.
  EXPECT_NE(again, form) << "a closed Normal form is made anew";
  Close<OtherNormalForm>();  // never shown: nothing
  EXPECT_EQ(Counts(), (std::vector<int32_t>{1, 1, 0}));
  // Closing the form that was never shown adds no entry, not even a Hiding.
  EXPECT_EQ(formJournal, (std::vector<std::string>{"InitUI NormalForm", "Display NormalForm", "Hiding NormalForm",
                                                   "InitUI NormalForm", "Display NormalForm"}));
}

TEST_F(UIManagerComponentTest, ReverseChangeFreezesTheFormBelowAndReusesInstances) {
  auto first = Show<Stack1>();
  auto second = Show<Stack2>();
  EXPECT_FALSE(first->GObject->visible()) << "frozen, not destroyed";
  EXPECT_FALSE(first->GObject->isDisposed());
  EXPECT_EQ(manager->GetUI<Stack2>(), nullptr) << "stack forms are not in the shown map";
  Close<Stack1>();  // closes the top one, whichever was named
  EXPECT_TRUE(second->GObject->isDisposed());
  EXPECT_TRUE(first->GObject->visible());
  // Both instances stay known, the shown map is empty, and only Stack1 is left on the stack.
  EXPECT_EQ(Counts(), (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(Show<Stack2>(), second) << "a popped ReverseChange form is reused";
  // The new form is initialised before the one below is frozen, and displayed after it. Stack2
  // goes through InitUI again although its instance is reused, because Hiding had released its
  // object.
  EXPECT_EQ(formJournal, (std::vector<std::string>{
                             "InitUI Stack1", "Display Stack1", "InitUI Stack2", "Freeze Stack1", "Display Stack2",
                             "Hiding Stack2", "ReDisplay Stack1", "InitUI Stack2", "Freeze Stack1", "Display Stack2"}));
  Close<Stack2>();
  // The first close hides Stack2 and brings back Stack1, and this one hides Stack1. The third
  // finds the stack empty, and both instances remain known.
  Close<Stack2>();
  Close<Stack2>();  // empty stack: nothing
  EXPECT_EQ(Counts(), (std::vector<int32_t>{2, 0, 0}));
}

TEST_F(UIManagerComponentTest, NeedClearingStackHidesEveryStackedFormFirst) {
  auto first = Show<Stack1>();
  auto second = Show<Stack2>();
  // Emptied here so that the checks below see only what showing the clearing form causes.
  formJournal.clear();
  log.Clear();
  Show<ClearingForm>();
  // The stack is emptied from the top down, before the new form is initialised. Unlike a normal
  // close, it does not redisplay Stack1 when Stack2 goes, as that form is about to be hidden as
  // well.
  EXPECT_EQ(formJournal, (std::vector<std::string>{"Hiding Stack2", "Hiding Stack1", "InitUI ClearingForm",
                                                   "Display ClearingForm"}));
  EXPECT_EQ(Counts(), (std::vector<int32_t>{3, 1, 0}));
  EXPECT_EQ(log.Texts(LogSeverity::Information),
            (std::vector<std::string>{"------------------------开始清理栈结构", "-----------------------栈结构清理结束"}));
  // The frozen form was on the root too: Hiding released it like the visible one.
  EXPECT_TRUE(first->GObject->isDisposed());
  EXPECT_TRUE(second->GObject->isDisposed());
}

TEST_F(UIManagerComponentTest, HideOtherHidesEveryoneAndBringsThemBackRebuilt) {
  auto normal = Show<NormalForm>();
  auto stacked = Show<Stack1>();
  const auto normalObject = normal->GObject;
  auto hider = Show<HideOtherForm>();
  EXPECT_TRUE(normalObject->isDisposed());
  // Three known forms, two in the shown map (the Normal form and the hider) and one on the stack.
  // The hidden forms keep their places although their objects are gone, and that is how the
  // manager finds them again later.
  EXPECT_EQ(Counts(), (std::vector<int32_t>{3, 2, 1}));
  Show<HideOtherForm>();  // shown: awoken again, then nothing more
  EXPECT_EQ(std::count(formJournal.begin(), formJournal.end(), "InitUI HideOtherForm"), 2);
  EXPECT_EQ(std::count(formJournal.begin(), formJournal.end(), "Display HideOtherForm"), 1);

  formJournal.clear();
  Close<HideOtherForm>();
  // The hider goes first, then the shown map is brought back, then the stack. Each ReDisplay finds
  // its object released, so InitUI and Display follow within it.
  EXPECT_EQ(formJournal, (std::vector<std::string>{"Hiding HideOtherForm", "ReDisplay NormalForm", "InitUI NormalForm",
                                                   "Display NormalForm", "ReDisplay Stack1", "InitUI Stack1",
                                                   "Display Stack1"}));
  // Released objects are never touched again: the forms come back with new ones, on screen.
  ASSERT_NE(normal->GObject, normalObject);
  EXPECT_FALSE(normal->GObject->isDisposed());
  EXPECT_TRUE(normal->GObject->onStage());
  EXPECT_TRUE(stacked->GObject->onStage());
  // The closed hider is dropped from the known instances and the shown map, which leaves the
  // Normal form in both and Stack1 on the stack.
  EXPECT_EQ(Counts(), (std::vector<int32_t>{2, 1, 1}));
  EXPECT_EQ(XUI::UIRoot::Instance()->numChildren(), 2) << "no released object left on the root";
}

TEST_F(UIManagerComponentTest, ShowingAShownFormTwiceReplacesItsObjectInsteadOfLeakingIt) {
  auto form = Show<NormalForm>();
  // A second form on top makes the position matter: a replacement merely appended to the root
  // would land at index 1, not 0.
  Show<OtherNormalForm>();
  const auto first = form->GObject;
  Show<NormalForm>();
  EXPECT_TRUE(first->isDisposed());
  EXPECT_NE(form->GObject, first);
  auto root = XUI::UIRoot::Instance();
  // A leaked old object would make this three.
  EXPECT_EQ(root->numChildren(), 2);
  EXPECT_EQ(root->GetChildAt(0), form->GObject) << "the new object takes the old one's place";
  EXPECT_EQ(Counts(), (std::vector<int32_t>{2, 2, 0}));
}

TEST_F(UIManagerComponentTest, FormsAreSizedToTheRootAndFollowIt) {
  // Run first so that the root has its matched size before the form takes its own from it.
  manager->ScreenMatch();
  auto form = Show<NormalForm>();
  auto root = XUI::UIRoot::Instance();
  EXPECT_FLOAT_EQ(form->GObject->width(), root->width());
  EXPECT_FLOAT_EQ(form->GObject->height(), root->height() * 0.92f);
  root->SetSize(root->width() + 10, root->height() + 20);
  // The form starts at 0.92 of the root's height but then grows by the full change, not by 0.92 of
  // it. With a root of 2,086 it is 1,919.12 high, and after adding 20 it is 1,939.12, where a
  // fresh 0.92 share would give 1,937.52.
  EXPECT_FLOAT_EQ(form->GObject->height(), root->height() * 0.92f - 20 * 0.92f + 20);
}

TEST_F(UIManagerComponentTest, ScreenMatchTakesTheNearestRowAndTiesKeepTheEarlierOne) {
  // The row is the index expected from the match of width to height. A root height of 0 means that
  // only the row is checked for that screen.
  struct Case {
    int width, height, row;
    float rootHeight;
  };
  // For the first screen, 1920 / 0.92 = 2086.96, cut to 2086. The two ties are exact in binary
  // floating point: 0.59375 lies 0.03125 from both 0.5625 and 0.625, so the result rests on the
  // tie rule and not on rounding.
  const Case cases[] = {
      {1080, 1920, 0, 2086}, {1600, 2560, 1, 2782}, {1080, 2160, 2, 2347}, {1536, 2048, 3, 2226}, {1080, 2560, 4, 2782},
      {1080, 2340, 4, 0},  // 0.4615 lies nearer 0.4286 than 0.5
      {1900, 3200, 0, 0},  // 0.59375: exactly between rows 0 and 1
      {1700, 3200, 0, 0},  // 0.53125: exactly between rows 0 and 2
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UIManagerComponent::ScreenRowFor(c.width, c.height), c.row) << c.width << "x" << c.height;
    if (c.rootHeight == 0) continue;
    // The match reads the current screen, so the size has to be set before it runs.
    Engine::Host::SetScreen(c.width, c.height);
    manager->ScreenMatch();
    EXPECT_FLOAT_EQ(XUI::UIRoot::Instance()->height(), c.rootHeight) << "the design height, divided by 0.92 and truncated";
  }
}

TEST_F(UIManagerComponentTest, InitUIConfigSetsTheDefaultFontAndTheModalLayerColour) {
  manager->InitUIConfig();
  // The default font is stored as a name, so it is of use only if a font is registered under that
  // same name.
  EXPECT_TRUE(XUI::FontRegistry::IsRegistered("KFhimaji"));
  EXPECT_EQ(XUI::UISettings::defaultFont, "KFhimaji");
  EXPECT_EQ(XUI::UISettings::modalLayerColor, (XUI::Color{186.0f, 85.0f, 211.0f, 0.4f}));
}

TEST_F(UIManagerComponentTest, FormsThatCannotBeMadeOrBuiltLogAndChangeNothing) {
  // Here no form can be made at all, so the result is null and nothing is counted. The three below
  // are made but fail while building their object.
  EXPECT_EQ(manager->ShowUIForms(TypeInfo::Of<NotAForm>()), nullptr);
  EXPECT_EQ(Counts(), (std::vector<int32_t>{0, 0, 0}));
  Show<NoDescriptorForm>();
  Show<EmptyNamesForm>();
  Show<MissingComponentForm>();
  // The form without a descriptor logs twice: once for the missing attribute, then again because
  // its names are therefore empty. The one with empty names gives only the second message, and the
  // last has both names but no such component in the package.
  EXPECT_EQ(log.Texts(LogSeverity::Error),
            (std::vector<std::string>{
                "Error!BaseUIForms is null,please check the UIForm：NotAForm",
                "the ui have not set SUIInfoAttribute, type: OrvTest.NoDescriptorForm",
                "OrvTest.NoDescriptorForm/Awake() 初始化Ui界面失败，pakName或cmpName为空！",
                "OrvTest.EmptyNamesForm/Awake() 初始化Ui界面失败，pakName或cmpName为空！",
                "OrvTest.MissingComponentForm/Awake() 获取不到XUI对象！确认项目配置正确后，请检查包名：Test，组件名:Nope"}));
  EXPECT_EQ(XUI::UIRoot::Instance()->numChildren(), 0);
}

TEST_F(UIManagerComponentTest, AwakeLoadsBuiltInFirstThenByTheShortNameThroughTheBundle) {
  auto form = Show<NormalForm>();
  EXPECT_EQ(form->pakName, "Test");
  ASSERT_NE(XUI::Package::GetByName("Test"), nullptr);
  // The asset path tells the two sources apart: the built-in one carries the "UI/" prefix, while
  // the bundle is asked for the short name alone.
  EXPECT_EQ(XUI::Package::GetByName("Test")->assetPath(), "UI/Test") << "from the built-in resources";
  // With the package gone, the next Awake of the same instance asks the UI bundle for "Test".
  XUI::Package::RemovePackage("Test");
  // Without the component the fallback throws, whereas forms with a bad descriptor only log. The
  // same instance can be awoken again once the resources are loaded.
  EXPECT_THROW(form->Awake(), Exception) << "no UIResourcesComponent is awake yet";
  auto* resources = Game::Scene()->AddComponent<UIResourcesComponent>();
  ASSERT_EQ(LoadUIResources(*resources), "");
  form->Awake();
  EXPECT_EQ(XUI::Package::GetByName("Test")->assetPath(), "Test");
  EXPECT_FALSE(form->GObject->isDisposed());
}

TEST_F(UIManagerComponentTest, WindowFormsLiveInTheirWindowAndCloseThroughIt) {
  auto form = Show<WindowForm>();
  ASSERT_NE(form->Window, nullptr);
  auto window = form->Window->XUIWindow();
  // The form's object is the window's content and not a direct child of the root, so the window
  // decides whether it is visible.
  EXPECT_EQ(window->contentPane(), form->GObject);
  EXPECT_TRUE(window->isShowing());
  EXPECT_EQ(Counts(), (std::vector<int32_t>{1, 1, 0}));
  // The window's own hide: its hide animation step hides it, its hide notification closes the form.
  window->Hide();
  // Control runs from the window to the manager here: hiding the window notifies the form, which
  // is closed through the manager, dropped from the counts and its object released. A single log
  // entry shows that the close ran once.
  EXPECT_FALSE(window->isShowing());
  EXPECT_EQ(Counts(), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_TRUE(form->GObject->isDisposed());
  EXPECT_EQ(log.Texts(LogSeverity::Information), std::vector<std::string>{"关闭了Window:OrvTest.WindowForm"});
}

TEST_F(UIManagerComponentTest, DisposeReleasesEveryFormAndClearUIStartsAfresh) {
  auto form = Show<NormalForm>();
  auto stacked = Show<Stack1>();
  // Replaces the manager component with a new one and disposes shown and stacked forms alike. The
  // fixture's manager refers to the old component, so the new one is fetched from the scene.
  SUIManager::ClearUI();
  EXPECT_TRUE(form->GObject->isDisposed());
  EXPECT_TRUE(stacked->GObject->isDisposed());
  auto* fresh = Game::Scene()->GetComponent<UIManagerComponent>();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(UIManagerComponent::Instance, fresh);
  EXPECT_EQ(fresh->GetDicAllUIFormsCount(), 0);
  Game::Scene()->RemoveComponent<UIManagerComponent>();
  // Removing the component also clears the static instance, so the facade finds no manager and
  // returns null with one error.
  EXPECT_EQ(UIManagerComponent::Instance, nullptr);
  // The facade logs instead of failing.
  EXPECT_EQ(SUIManager::AddUI<NormalForm>(), nullptr);
  ASSERT_EQ(log.Texts(LogSeverity::Error).size(), 1u);
  EXPECT_NE(log.Texts(LogSeverity::Error)[0].find("the root scene has no UIManagerComponent"), std::string::npos);
}

}  // namespace
}  // namespace OrvTest
