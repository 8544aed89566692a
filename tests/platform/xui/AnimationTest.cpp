/*
 * Drives UI transitions and skeleton animations with simulated time and checks when they finish,
 * repeat and call back. Nothing waits on a clock: Frames pushes fixed steps into Tween::Manager,
 * which advances what Play has started. The skeleton JSON is read directly in one test and served
 * through a package loader in another. Malformed skeletons are checked by the JSON path in their
 * error message.
 */
#include "platform/xui/Skeleton.h"
#include "platform/xui/SkeletonObject.h"
#include "platform/xui/Transition.h"
#include "platform/engine/content/SkeletonData.h"
#include "platform/xui/XuiFixture.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace XUI;

namespace {

class AnimationTest : public OrvTest::XuiFixture {
 protected:
  // Simulated time is count times delta, so Frames(4) with the default step moves playback on by
  // 0.4 s.
  static void Frames(int count, float delta = 0.1f) {
    for (int i = 0; i < count; ++i) Tween::Manager::Update(delta);
  }
};

const char* kCat = R"({"name": "cat", "width": 200, "height": 150,
  "bones": [{"name": "root"}, {"name": "tail", "parent": "root"}],
  "animations": [{"name": "idle", "duration": 0.5}, {"name": "jump", "duration": 0.3}]})";

TEST_F(AnimationTest, TransitionsCompleteAfterTheirDurationAndRepeat) {
  Transition transition("t0", 0.5f);
  int completed = 0;
  transition.Play([&] { ++completed; });
  // 0.4 s of a 0.5 s transition is still running; the two frames after it reach 0.6 s and end it.
  Frames(4);
  EXPECT_TRUE(transition.playing());
  EXPECT_EQ(completed, 0);
  Frames(2);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(transition.playing());

  transition.Play(3, 0.2f, [&] { ++completed; });
  // Eighteen frames are 1.8 s, enough for three plays of 0.5 s plus the 0.2 s passed to Play, 1.7
  // s together. completedPlays carries over between Play calls, so it reads 1 + 3 = 4.
  Frames(18);
  EXPECT_EQ(transition.completedPlays(), 4);
  EXPECT_EQ(completed, 2) << "one callback after all three plays";

  transition.Play(-1, 0.0f, [&] { ++completed; });
  // Three seconds would end six plays of 0.5 s, yet a count of -1 keeps going until Stop.
  Frames(30);
  EXPECT_TRUE(transition.playing());
  transition.Stop(true, true);
  EXPECT_EQ(completed, 3) << "stopping with the callback reports completion";
  EXPECT_THROW(Transition("bad", -1.0f), std::invalid_argument);
}

TEST_F(AnimationTest, SkeletonPlaysLoopsAndStops) {
  auto skeleton = Skeleton::Read(std::string_view(kCat), "cat");
  ASSERT_EQ(skeleton->bones().size(), 2u);
  // The parent name is resolved to an index into bones(): "root" sits at 0.
  EXPECT_EQ(skeleton->bones()[1].parent, 0);
  auto cat = UIObject::Make<SkeletonObject>();
  cat->SetSkeleton(skeleton);
  EXPECT_FLOAT_EQ(cat->width(), 200);
  // An unknown animation name is answered with false rather than an exception, and nothing starts.
  EXPECT_FALSE(cat->Play("fly", false));
  EXPECT_FALSE(cat->playing());

  int passes = 0;
  ASSERT_TRUE(cat->Play("jump", false, [&] { ++passes; }));
  Frames(2);
  EXPECT_NEAR(cat->time(), 0.2f, 1e-4);
  Frames(2);
  EXPECT_EQ(passes, 1);
  EXPECT_FALSE(cat->playing());

  ASSERT_TRUE(cat->Play("idle", true, [&] { ++passes; }));
  // 1.6 s over a 0.5 s loop gives three full passes, with 0.1 s to spare against float rounding at
  // 1.5 s. The callback runs once per pass, so passes goes from 1 to 4.
  Frames(16);
  EXPECT_TRUE(cat->playing());
  EXPECT_EQ(cat->completedLoops(), 3);
  cat->Stop();
  // One more second would have added two loops if Stop had left the animation running.
  Frames(10);
  EXPECT_EQ(cat->completedLoops(), 3);
  EXPECT_EQ(passes, 4);

  // A completion callback may drop the last handle.
  cat->Play("jump", false, [&] { cat.reset(); });
  // The lambda holds cat by reference, so the reset happens in the middle of a tween update, which
  // has to get through the rest of that step without this handle.
  Frames(5);
  EXPECT_EQ(cat, nullptr);
}

TEST_F(AnimationTest, MalformedSkeletonsAreRefusedWithTheirPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"nope", "s: $: not JSON"},
      {R"({"bones": [{"name": "a", "parent": "b"}]})", "s: $.bones[0].parent: no earlier bone is named \"b\""},
      {R"({"bones": [{"name": "a"}, {"name": "a"}]})", "s: $.bones[1].name: another bone is named \"a\""},
      {R"({"animations": [{"name": "a", "duration": 0}]})", "s: $.animations[0].duration: the duration must be above 0 seconds"},
      {R"({"animations": [{"name": "a"}]})", "s: $.animations[0]: an animation needs \"name\" and \"duration\""},
      {R"({"mesh": []})", "s: $.mesh: unknown key (name, width, height, bones, animations)"},
  };
  for (const auto& [json, message] : cases) {
    try {
      Skeleton::Read(std::string_view(json), "s");
      ADD_FAILURE() << "accepted: " << json;
    } catch (const PackageError& e) {
      // Only the start is compared, so a message may go on with further detail. The leading "s" is
      // the name handed to Read.
      EXPECT_TRUE(std::string(e.what()).starts_with(message)) << e.what();
    }
  }
}

TEST_F(AnimationTest, PackagesLoadSkeletonsThroughTheirLoaderAndStartTheAuthoredAnimation) {
  files["Cats_fui"] = R"({"format": 1, "id": "pk000003", "name": "Cats", "items": [
    {"id": "c", "name": "CatView", "type": "component", "width": 300, "height": 300, "children": [
      {"type": "skeleton", "name": "cat", "skeleton": "CatOrange", "animation": "idle"}]}]})";
  // Skeleton requests are answered here and recorded by bare name; other kinds go to the fixture's
  // loader, which records name plus extension.
  auto loader = [this](const std::string& name, const std::string& ext, ResourceKind kind,
                       DestroyMethod& method) -> std::shared_ptr<Engine::EngineObject> {
    if (kind == ResourceKind::Skeleton) {
      requests.push_back(name);
      method = DestroyMethod::Unload;
      return name == "CatOrange" ? std::make_shared<Engine::SkeletonData>(name, kCat) : nullptr;
    }
    return Loader()(name, ext, kind, method);
  };
  Package::AddPackage("Cats", loader);
  auto view = Package::CreateObject("Cats", "CatView");
  // The second view is thrown away; it is made so that the request count below covers two
  // creations from one package.
  Package::CreateObject("Cats", "CatView");
  auto cat = view->asCom()->GetChild("cat")->asSkeleton();
  ASSERT_NE(cat, nullptr);
  EXPECT_TRUE(cat->playing());
  EXPECT_EQ(cat->animationName(), "idle");
  EXPECT_TRUE(cat->loop());
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "CatOrange"), 1) << "one read per package";
}

}  // namespace
