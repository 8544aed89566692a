/*
 * Checks how an Animator holds typed parameters, turns triggers into state changes, advances its
 * state clock, and is cloned or created from JSON fields. The tests share the controller built by
 * UnitController, whose clips also serve as the states. Setting a trigger only marks it; the next
 * Update consumes it, switches state and then advances the time by delta times speed. Direct
 * misuse is expected to throw std::invalid_argument, while bad template fields surface as
 * std::runtime_error.
 */
#include "platform/engine/media/Animator.h"

#include "platform/engine/content/AudioClip.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/loop/Time.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Engine::Animator;
using Engine::AnimatorParameterType;
using Type = Engine::AnimatorParameterType;

// Builds a new asset on each call, shaped for the edge cases below. "Run" occurs twice with
// different lengths, so a test can tell which clip counts, and "Jump" is a trigger without a clip
// of that name. Several defaults are not zero, so that falling back to zero would be noticed.
std::shared_ptr<Engine::AnimatorControllerAsset> UnitController() {
  return std::make_shared<Engine::AnimatorControllerAsset>(
      "Unit",
      std::vector<Engine::AnimatorParameter>{{"MotionSpeed", Type::Float, 1.0},
                                             {"Level", Type::Int, 2},
                                             {"Grounded", Type::Bool, 1},
                                             {"Idle", Type::Trigger, 0},
                                             {"Run", Type::Trigger, 0},
                                             {"Jump", Type::Trigger, 0}},
      std::vector<Engine::AnimatorClip>{{"Run", 0.5f}, {"Idle", 1.0f}, {"Run", 0.8f}}, "Idle");
}

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override { animator.SetController(UnitController()); }
  Animator animator;
};

TEST_F(AnimatorTest, ParametersStartAtTheControllersDefaultsAndKeepWhatIsSet) {
  ASSERT_EQ(animator.parameterCount(), 6);
  EXPECT_EQ(animator.parameters()[3].name, "Idle");
  EXPECT_EQ(animator.parameters()[3].type, Type::Trigger);
  EXPECT_EQ(animator.GetFloat("MotionSpeed"), 1.0f);
  EXPECT_EQ(animator.GetInteger("Level"), 2);
  EXPECT_TRUE(animator.GetBool("Grounded"));
  // GetBool also accepts a trigger and tells whether it is currently set.
  EXPECT_FALSE(animator.GetBool("Run"));

  animator.SetFloat("MotionSpeed", 0.25f);
  animator.SetInteger("Level", -3);
  animator.SetBool("Grounded", false);
  EXPECT_EQ(animator.GetFloat("MotionSpeed"), 0.25f);
  EXPECT_EQ(animator.GetInteger("Level"), -3);
  EXPECT_FALSE(animator.GetBool("Grounded"));

  animator.SetController(UnitController());  // a new controller starts from its defaults
  EXPECT_EQ(animator.GetFloat("MotionSpeed"), 1.0f);
}

TEST_F(AnimatorTest, UnknownNamesAndWrongTypesAreErrorsNamingTheParameter) {
  // Each case pairs a call with a part of the message it must produce. The first three use names
  // that are no parameter, the next four use an existing parameter as the wrong type, and the last
  // names an unknown state.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { animator.SetFloat("Speed", 1); }, "\"Speed\" does not exist"},
      {[&] { animator.GetInteger("Nope"); }, "\"Nope\" does not exist"},
      {[&] { animator.SetTrigger("Walk"); }, "\"Walk\" does not exist"},
      {[&] { animator.SetFloat("Level", 1); }, "\"Level\" has type int, not float"},
      {[&] { animator.SetInteger("MotionSpeed", 1); }, "\"MotionSpeed\" has type float, not int"},
      {[&] { animator.SetBool("Run", true); }, "\"Run\" has type trigger, not bool"},
      {[&] { animator.SetTrigger("Grounded"); }, "\"Grounded\" has type bool, not trigger"},
      {[&] { animator.Play("Walk"); }, "state \"Walk\" does not exist"},
  };
  for (const auto& [call, fragment] : cases) {
    try {
      call();
      // Reached only if the call did not throw. ADD_FAILURE does not end the test, so the
      // remaining cases still run.
      ADD_FAILURE() << "no error for " << fragment;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
    }
  }
}

TEST_F(AnimatorTest, ATriggerStaysSetUntilTheNextUpdateConsumesIt) {
  EXPECT_EQ(animator.currentStateName(), "Idle");
  animator.SetTrigger("Run");
  EXPECT_TRUE(animator.GetBool("Run"));
  EXPECT_EQ(animator.currentStateName(), "Idle") << "nothing happens before the next update";

  animator.Update(0.2f);
  EXPECT_FALSE(animator.GetBool("Run"));
  EXPECT_EQ(animator.currentStateName(), "Run");
  EXPECT_NEAR(animator.stateTime(), 0.2f, 1e-6);
  // The trigger is consumed before time is added, so the whole 0.2 s belongs to Run: 0.2 / 0.8 =
  // 0.25. The 0.5 s clip of the same name would give 0.4.
  EXPECT_NEAR(animator.normalizedTime(), 0.25f, 1e-6) << "the later clip named Run (0.8 s) counts";

  animator.SetTrigger("Idle");
  // Taking the trigger back before the update means no change of state; Run simply goes on to 0.4
  // s.
  animator.ResetTrigger("Idle");
  animator.Update(0.2f);
  EXPECT_EQ(animator.currentStateName(), "Run");

  animator.SetTrigger("Idle");
  animator.SetTrigger("Run");
  animator.SetTrigger("Jump");  // no state of that name: only cleared
  // A zero delta separates the restart from the passing of time. Run was already current at 0.4 s,
  // so a state time of 0 shows that it was entered again.
  animator.Update(0.0f);
  EXPECT_EQ(animator.currentStateName(), "Run") << "the latest trigger naming a state wins";
  EXPECT_EQ(animator.stateTime(), 0.0f) << "and its state starts over";
  EXPECT_FALSE(animator.GetBool("Idle"));
  EXPECT_FALSE(animator.GetBool("Jump"));
}

// Update without an argument takes its delta from Engine::Time. In the 1 s Idle clip, 0.25 s at
// speed 2 gives 0.5, and a further 0.5 s gives 1.5.
TEST_F(AnimatorTest, TimeAdvancesWithEngineTimeTimesSpeed) {
  Engine::Time::Reset();
  animator.speed = 2.0f;
  Engine::Time::BeginFrame(0.25f);
  animator.Update();
  EXPECT_NEAR(animator.normalizedTime(), 0.5f, 1e-6);
  Engine::Time::BeginFrame(0.5f);
  animator.Update();
  EXPECT_NEAR(animator.normalizedTime(), 1.5f, 1e-6) << "normalized time counts repeats";

  animator.speed = 0.0f;
  animator.Update(10.0f);
  EXPECT_NEAR(animator.normalizedTime(), 1.5f, 1e-6);
  // From 1.5 s, ten seconds backwards would lead to -8.5 s; the state time is held at 0 instead.
  animator.speed = -1.0f;
  animator.Update(10.0f);
  EXPECT_EQ(animator.stateTime(), 0.0f) << "running back stops at the start";

  animator.speed = 1.0f;
  // The second argument is a fraction of the clip, not seconds: 0.5 of the 0.8 s Run clip is 0.4
  // s.
  animator.Play("Run", 0.5f);
  EXPECT_EQ(animator.currentStateName(), "Run");
  EXPECT_NEAR(animator.stateTime(), 0.4f, 1e-6);
  // A negative speed is allowed, but a negative delta is refused.
  EXPECT_THROW(animator.Update(-0.1f), std::invalid_argument);
  // Engine time is global, so it is put back for the tests that follow.
  Engine::Time::Reset();
}

TEST_F(AnimatorTest, ClipListsReportTheControllersClips) {
  auto clips = animator.animationClips();
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[1].name, "Idle");
  EXPECT_EQ(clips[1].length, 1.0f);
  auto current = animator.GetCurrentAnimatorClipInfo();
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(current[0].name, "Idle");

  // Without a controller, reading names, clips and counts gives empty results and Update changes
  // nothing, but setting a parameter still throws because no name exists.
  Animator bare;
  EXPECT_EQ(bare.currentStateName(), "");
  EXPECT_TRUE(bare.animationClips().empty());
  EXPECT_TRUE(bare.GetCurrentAnimatorClipInfo().empty());
  EXPECT_EQ(bare.parameterCount(), 0);
  EXPECT_THROW(bare.SetFloat("MotionSpeed", 1), std::invalid_argument);
  bare.Update(1.0f);
  EXPECT_EQ(bare.normalizedTime(), 0.0f);
}

TEST_F(AnimatorTest, ACopyTakesControllerAndSpeedButStartsAfresh) {
  animator.speed = 0.5f;
  animator.SetInteger("Level", 9);
  animator.SetTrigger("Run");
  auto copy = animator.Clone();
  auto& typed = dynamic_cast<Animator&>(*copy);
  EXPECT_EQ(copy->TypeName(), "Animator");
  // The controller asset is shared by pointer, while parameter values go back to its defaults:
  // Level is 2 again, not 9, and the pending Run trigger is gone.
  EXPECT_EQ(typed.controller(), animator.controller());
  EXPECT_EQ(typed.speed, 0.5f);
  EXPECT_EQ(typed.GetInteger("Level"), 2);
  EXPECT_FALSE(typed.GetBool("Run"));
}

TEST(AnimatorRegistryTest, TemplatesNameTheControllerByAsset) {
  Engine::RegisterAnimatorComponents();
  auto controller = UnitController();
  auto clip = std::make_shared<Engine::AudioClip>("bgm", Engine::AudioClipInfo{1.0f});
  // The return type is spelled out because the branches return pointers to different asset types.
  // "bgm" resolves to an asset of the wrong kind on purpose, and other names resolve to null.
  Engine::AssetResolver resolve = [&](std::string_view name) -> std::shared_ptr<Engine::Asset> {
    if (name == "Unit") return controller;
    if (name == "bgm") return clip;
    return nullptr;
  };
  auto create = [&](const char* fields) {
    return Engine::ComponentRegistry::Create("Animator", boost::json::parse(fields).as_object(), resolve);
  };
  auto component = create(R"({"controller": "Unit", "speed": 1.5})");
  auto& animator = dynamic_cast<Animator&>(*component);
  EXPECT_EQ(animator.controller(), controller);
  EXPECT_EQ(animator.speed, 1.5f);
  EXPECT_EQ(animator.currentStateName(), "Idle");

  // The three ways a template can fail: an unknown asset, an asset of another kind, and a field
  // with the wrong JSON type.
  for (auto [fields, fragment] : std::vector<std::pair<const char*, const char*>>{
           {R"({"controller": "Nope"})", "no asset named \"Nope\""},
           {R"({"controller": "bgm"})", "not an animator controller"},
           {R"({"speed": "fast"})", "\"speed\""}}) {
    try {
      create(fields);
      ADD_FAILURE() << "accepted " << fields;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
    }
  }
}

}  // namespace
