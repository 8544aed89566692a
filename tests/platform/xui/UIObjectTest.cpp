/*
 * Checks the object tree that the other UI classes build on: child order, moving between parents,
 * disposal, size relations, click listeners, centring, the root's scale and popups. Most tests
 * build a small tree by hand, change one object and look at what happened to its relatives. Named
 * and Names keep the order tests short by turning children into lists of names. The tests with a
 * root rely on the fixture's 1080 x 1920 screen.
 */
#include "platform/xui/Button.h"
#include "platform/xui/Graph.h"
#include "platform/xui/TextField.h"
#include "platform/xui/UIComponent.h"
#include "platform/xui/UIRoot.h"
#include "platform/xui/XuiFixture.h"

#include <gtest/gtest.h>

using namespace XUI;

namespace {

class UIObjectTest : public OrvTest::XuiFixture {};

// A Graph serves as a plain leaf here; the sorting order is set before the object has a parent.
std::shared_ptr<UIObject> Named(const std::string& name, int32_t order = 0) {
  auto object = UIObject::Make<Graph>();
  object->SetName(name);
  object->SetSortingOrder(order);
  return object;
}

std::vector<std::string> Names(const UIComponent& component) {
  std::vector<std::string> names;
  for (const auto& child : component.GetChildren()) names.push_back(child->name());
  return names;
}

TEST_F(UIObjectTest, ChildrenDrawBySortingOrderThenOrderOfAdding) {
  auto parent = UIObject::Make<UIComponent>();
  // Orders 5, 0, 5 and 1 sort to b, d, a, c; a comes before c because equal orders keep the order
  // of adding.
  parent->AddChild(Named("a", 5));
  parent->AddChild(Named("b"));
  parent->AddChild(Named("c", 5));
  auto d = parent->AddChild(Named("d", 1));
  EXPECT_EQ(Names(*parent), (std::vector<std::string>{"b", "d", "a", "c"}));
  // Changing the order of a child already in the tree moves it at once, without adding it again.
  d->SetSortingOrder(9);
  EXPECT_EQ(Names(*parent), (std::vector<std::string>{"b", "a", "c", "d"}));
  EXPECT_EQ(parent->GetChild("c")->name(), "c");
  EXPECT_EQ(parent->GetChildAt(3), d);
  // Indexes outside the list give null, not an exception.
  EXPECT_EQ(parent->GetChildAt(4), nullptr);
  EXPECT_EQ(parent->GetChildAt(-1), nullptr);
}

TEST_F(UIObjectTest, AddingMovesFromTheOldParentAndRefusesLoops) {
  auto a = UIObject::Make<UIComponent>();
  auto b = UIObject::Make<UIComponent>();
  auto child = UIObject::Make<UIComponent>();
  a->AddChild(child);
  // AddChild takes the child out of a by itself, so an object is never listed under two parents.
  b->AddChild(child);
  EXPECT_EQ(a->numChildren(), 0);
  EXPECT_EQ(child->parent(), b.get());
  EXPECT_THROW(child->AddChild(b), std::invalid_argument) << "b holds child: child cannot hold b";
  EXPECT_THROW(child->AddChild(child), std::invalid_argument);
  EXPECT_THROW(child->AddChild(nullptr), std::invalid_argument);
}

TEST_F(UIObjectTest, DisposeTakesTheObjectOutAndDisposesChildrenButHandlesStayUsable) {
  auto parent = UIObject::Make<UIComponent>();
  auto box = UIObject::Make<UIComponent>();
  auto inner = UIObject::Make<TextField>();
  box->AddChild(inner);
  parent->AddChild(box);
  int clicks = 0;
  // The listener is there to show that a click after Dispose reaches nobody, though the handle can
  // still be used to fire it.
  box->onClick().Add([&] { ++clicks; });
  box->Dispose();
  box->Dispose();  // twice does nothing
  EXPECT_TRUE(box->isDisposed());
  EXPECT_TRUE(inner->isDisposed());
  EXPECT_EQ(parent->numChildren(), 0);
  EXPECT_EQ(box->asCom(), nullptr) << "a disposed object is no component any more";
  box->FireClick();
  EXPECT_EQ(clicks, 0);
  EXPECT_THROW(parent->AddChild(box), std::invalid_argument);
}

TEST_F(UIObjectTest, SizeRelationsFollowTheTargetAndCyclesEnd) {
  auto target = UIObject::Make<UIComponent>();
  target->SetSize(100, 100);
  auto follower = UIObject::Make<Graph>();
  follower->SetSize(50, 20);
  follower->AddRelation(target, RelationType::Size);
  follower->AddRelation(target, RelationType::Size);  // once per target and type
  auto widthOnly = UIObject::Make<Graph>();
  widthOnly->AddRelation(target, RelationType::Width);
  // Relations pass on the change, not the size: +30 and -10 turn 50x20 into 80x10. Had the
  // repeated AddRelation counted twice, the width would be 110. widthOnly starts at 0 and takes
  // the +30 alone.
  target->SetSize(130, 90);
  EXPECT_FLOAT_EQ(follower->width(), 80);
  EXPECT_FLOAT_EQ(follower->height(), 10);
  EXPECT_FLOAT_EQ(widthOnly->width(), 30);
  EXPECT_FLOAT_EQ(widthOnly->height(), 0);

  // A follows B and B follows A: one change moves each once, and the call returns.
  target->AddRelation(follower, RelationType::Size);
  // From 80x10 to 90x20 is +10 both ways, so the target goes from 130x90 to 140x100. The change
  // must not come back to the follower, or the two would push each other on without end.
  follower->SetSize(90, 20);
  EXPECT_FLOAT_EQ(target->width(), 140);
  EXPECT_FLOAT_EQ(target->height(), 100);

  // Followers that were disposed or dropped do not pile up on a long-lived target.
  for (int i = 0; i < 100; ++i) {
    auto transient = UIObject::Make<Graph>();
    transient->AddRelation(target, RelationType::Size);
    if (i % 2 == 0) transient->Dispose();
  }
  // Only follower and widthOnly are still alive and related. The bound of 4 leaves room for a few
  // dead entries that have not been cleared yet, but not for a hundred.
  EXPECT_LE(target->DependentCount(), 4u);

  follower->RemoveRelation(target.get(), RelationType::Size);
  // The target shrinks by 130, but with its relation removed the follower keeps the 90 it had.
  target->SetSize(10, 10);
  EXPECT_FLOAT_EQ(follower->width(), 90);
}

TEST_F(UIObjectTest, ClickListenersRunInOrderAndSetReplacesThem) {
  auto button = UIObject::Make<Button>();
  std::vector<std::string> calls;
  button->onClick().Add([&] { calls.push_back("first"); });
  // Listeners may take no argument or an EventContext; the sender is the object that was clicked.
  button->onClick().Add([&](EventContext& context) {
    calls.push_back(context.sender() == button.get() ? "second" : "wrong sender");
  });
  button->FireClick();
  button->onClick().Set([&] { calls.push_back("only"); });
  button->FireClick();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "only"}));
  // A listener that disposes its own object ends the call safely.
  button->onClick().Set([&] { button->Dispose(); });
  // The lambda disposes the button while its own listeners are being run, so the click has to
  // survive losing them halfway.
  button->FireClick();
  EXPECT_TRUE(button->isDisposed());
}

TEST_F(UIObjectTest, CenterPlacesTheObjectInTheMiddleOfItsHome) {
  auto root = UIRoot::Instance();
  auto panel = UIObject::Make<UIComponent>();
  panel->SetXY(100, 200);
  panel->SetSize(500, 500);
  root->AddChild(panel);
  auto popup = UIObject::Make<Graph>();
  popup->SetSize(100, 50);
  panel->AddChild(popup);
  popup->Center();  // in the root's middle, in the panel's coordinates
  // The middle of the root puts the popup at 490, 935; less the panel's offset of 100, 200 that is
  // 390, 735. With the panel as home it is (500 - 100) / 2 = 200 and (500 - 50) / 2 = 225.
  EXPECT_FLOAT_EQ(popup->x(), (1080 - 100) / 2.0f - 100);
  EXPECT_FLOAT_EQ(popup->y(), (1920 - 50) / 2.0f - 200);
  popup->SetHome(panel);
  popup->Center();
  EXPECT_FLOAT_EQ(popup->x(), 200);
  EXPECT_FLOAT_EQ(popup->y(), 225);
  EXPECT_TRUE(popup->onStage());
  // Only the panel leaves the root; the popup is off stage because its ancestor is.
  panel->RemoveFromParent();
  EXPECT_FALSE(popup->onStage());
}

TEST_F(UIObjectTest, RootSizeFollowsTheScreenAndTheContentScale) {
  auto root = UIRoot::Instance();
  EXPECT_FLOAT_EQ(root->width(), 1080);
  EXPECT_FLOAT_EQ(root->height(), 1920);
  // The ratios of screen to design size are 1080 / 1080 = 1 and 1920 / 2086, about 0.92. The
  // root's size is the screen divided by the factor, so the height becomes 2086 and the width
  // about 1173.
  root->SetContentScaleFactor(1080, 2086, ScreenMatchMode::MatchWidthOrHeight);
  EXPECT_FLOAT_EQ(root->contentScaleFactor(), 1920.0f / 2086.0f) << "the height ratio is the smaller";
  EXPECT_NEAR(root->height(), 2086, 0.01);
  EXPECT_NEAR(root->width(), 1080 * 2086 / 1920.0, 0.01);
  // Only the width counts here: 1080 / 540 = 2, whatever the design height.
  root->SetContentScaleFactor(540, 2086, ScreenMatchMode::MatchWidth);
  EXPECT_FLOAT_EQ(root->contentScaleFactor(), 2.0f);
  EXPECT_THROW(root->SetContentScaleFactor(0, 100, ScreenMatchMode::MatchHeight), std::invalid_argument);
}

TEST_F(UIObjectTest, PopupsDrawAboveEverythingAndHideWithoutDisposal) {
  auto root = UIRoot::Instance();
  auto form = Named("form", 1000);
  root->AddChild(form);
  auto popup = Named("tip");
  root->ShowPopup(popup);
  // Showing a popup that is already up does not list it twice.
  root->ShowPopup(popup);
  EXPECT_EQ(Names(*root), (std::vector<std::string>{"form", "tip"}));
  EXPECT_TRUE(root->hasAnyPopup());
  // The popup has order 0 and still stays last, above children with orders 1000 and 2000, even one
  // added after it.
  root->AddChild(Named("later", 2000));
  EXPECT_EQ(root->GetChildAt(root->numChildren() - 1), popup);
  root->HidePopup();
  EXPECT_FALSE(root->hasAnyPopup());
  EXPECT_FALSE(popup->isDisposed());
}

}  // namespace
