/*
 * Drives the component between gameplay code and a unit's animator, using an Engine::Animator with
 * a small controller. Play and PlayInTime only record a request; the component's update fires it
 * as a trigger, and the animator changes state when its own Update runs after that. Expected
 * failures are checked through exception messages and through the fixture's log.
 */
#include "scene/animation/AnimatorComponent.h"

#include "core/Exception.h"
#include "platform/engine/content/AnimatorControllerAsset.h"
#include "scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace OrvModel;
using Engine::AnimatorParameterType;

namespace {

// Builds animated units and steps them. A builder must run before AnimatedFrame, which uses the
// animator that the builder stored.
class AnimatorComponentTest : public OrvTest::SceneFixture {
 protected:
  // A unit whose object carries a state machine with these parameters and clips.
  AnimatorComponent* MakeAnimated(std::vector<Engine::AnimatorParameter> parameters,
                                  std::vector<Engine::AnimatorClip> clips = {{"Idle", 1.5f}, {"Run", 2.0f}}) {
    auto* unit = ComponentFactory::CreateWithId<Unit>(1);
    auto* object = Engine::SceneObject::Create("Unit");
    animator = object->AddComponent<Engine::Animator>();
    animator->SetController(std::make_shared<Engine::AnimatorControllerAsset>("Controller", std::move(parameters),
                                                                              std::move(clips), "Idle"));
    unit->SetSceneObject(object);
    // Added last, because the component reads the controller's clips and parameters as it wakes.
    return unit->AddComponent<AnimatorComponent>();
  }
  // Has a trigger named after each clip, so that both motions are accepted by Play, and the
  // MotionSpeed float that receives a request's speed.
  AnimatorComponent* MakeStandard() {
    return MakeAnimated({{"Speed", AnimatorParameterType::Float, 0},
                         {"MotionSpeed", AnimatorParameterType::Float, 1},
                         {"Idle", AnimatorParameterType::Trigger, 0},
                         {"Run", AnimatorParameterType::Trigger, 0}});
  }
  // One frame: the framework's passes, then the state machine consumes its triggers.
  void AnimatedFrame(float deltaTime = 0.016f) {
    Frame(deltaTime);
    animator->Update(deltaTime);
  }

  // Turns a thrown Exception into its message so that a test can compare the text. Exceptions of
  // other types pass through to the test.
  static std::string MessageOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }

  Engine::Animator* animator = nullptr;
};

TEST_F(AnimatorComponentTest, LearnsClipsAndParametersWhenItWakes) {
  auto* component = MakeAnimated({{"Run", AnimatorParameterType::Trigger, 0}},
                                 {{"Idle", 1.5f}, {"Run", 2.0f}, {"Idle", 3.0f}});
  EXPECT_EQ(component->Animator(), animator);
  EXPECT_EQ(component->animationClips, (std::map<std::string, float>{{"Idle", 3.0f}, {"Run", 2.0f}}))
      << "a later clip of the same name replaces an earlier one";
  EXPECT_TRUE(component->HasParameter("Run"));
  EXPECT_FALSE(component->HasParameter("Speed"));
  // The motion's name is the key into the clip map, so Run finds the clip of 2 seconds.
  EXPECT_FLOAT_EQ(component->AnimationTime(MotionType::Run), 2.0f);
}

TEST_F(AnimatorComponentTest, ARequestFiresOnTheNextFrameAndTheLastOfAFrameWins) {
  auto* component = MakeStandard();
  component->Play(MotionType::Idle, 3.0f);
  // Only one request is held at a time, so Run at 2.5 overwrites Idle at 3.0 before either has
  // fired.
  component->Play(MotionType::Run, 2.5f);
  EXPECT_EQ(animator->currentStateName(), "Idle") << "nothing happens before the frame";
  AnimatedFrame();
  EXPECT_EQ(animator->currentStateName(), "Run");
  EXPECT_FLOAT_EQ(animator->GetFloat("MotionSpeed"), 2.5f);
  // Firing puts the request back to None and its speed back to 1, which keeps the next frame
  // quiet.
  EXPECT_EQ(component->MotionType, MotionType::None);
  EXPECT_EQ(component->MontionSpeed, 1.0f);
  AnimatedFrame();
  EXPECT_EQ(animator->currentStateName(), "Run") << "a fired request does not fire again";
}

TEST_F(AnimatorComponentTest, PlayInTimeScalesTheClipToTheTime) {
  auto* component = MakeStandard();
  component->PlayInTime(MotionType::Run, 4.0f);  // a 2-second clip over 4 seconds
  EXPECT_EQ(component->MotionType, MotionType::Run);
  // The speed is clip length over wanted time: 2 / 4 = 0.5.
  EXPECT_FLOAT_EQ(component->MontionSpeed, 0.5f);
  AnimatedFrame();
  EXPECT_FLOAT_EQ(animator->GetFloat("MotionSpeed"), 0.5f);

  struct Case {
    float time;
    const char* logged;
  };
  // With the 2-second clip these times give 2/0 = inf, 2/-1 = -2 and 2/1000 = 0.002. Each speed is
  // refused, logged with its value, and leaves no request behind.
  for (const Case& c : {Case{0.0f, "motionSpeed数值异常, inf, 此动作跳过"}, Case{-1.0f, "motionSpeed数值异常, -2, 此动作跳过"},
                        Case{1000.0f, "motionSpeed数值异常, 0.002, 此动作跳过"}}) {
    // Cleared in each round, because the check below expects exactly one error in the log.
    log.Clear();
    component->PlayInTime(MotionType::Run, c.time);
    EXPECT_EQ(component->MotionType, MotionType::None) << c.time;
    EXPECT_EQ(log.Texts(LogSeverity::Error), std::vector<std::string>{c.logged});
  }
  // None has no clip, so the lookup throws, unlike a bad speed, which is only logged.
  EXPECT_EQ(MessageOf([&] { component->PlayInTime(MotionType::None, 1); }), "找不到该动作: None");
  EXPECT_EQ(MessageOf([&] { component->AnimationTime(MotionType::None); }), "找不到该动作: None");
}

TEST_F(AnimatorComponentTest, AClipOfNoLengthInNoTimeIsDroppedNotPlayedAtNaN) {
  auto* component = MakeAnimated({{"Run", AnimatorParameterType::Trigger, 0}}, {{"Run", 0.0f}});
  // 0/0 is NaN, and every ordered comparison with NaN is false, so a check that only rejects
  // speeds below or above a limit would let it through.
  component->PlayInTime(MotionType::Run, 0.0f);
  EXPECT_EQ(component->MotionType, MotionType::None);
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "motionSpeed数值异常, nan"));
}

TEST_F(AnimatorComponentTest, PausingTwiceAndRunningOnceRestoresTheSpeedAndHoldsRequests) {
  auto* component = MakeStandard();
  // Differs from 1 so that restoring the saved speed can be told from a reset to normal speed.
  animator->speed = 1.25f;
  component->PauseAnimator();
  // The second pause finds the speed already at 0 and must not save that as the speed to restore.
  component->PauseAnimator();
  EXPECT_EQ(animator->speed, 0.0f);
  component->Play(MotionType::Run);
  AnimatedFrame();
  EXPECT_EQ(animator->currentStateName(), "Idle") << "a request waits while paused";
  component->RunAnimator();
  EXPECT_EQ(animator->speed, 1.25f);
  AnimatedFrame();
  EXPECT_EQ(animator->currentStateName(), "Run");

  component->SetAnimatorSpeed(3.0f);
  EXPECT_EQ(animator->speed, 3.0f);
  // Brings back 1.25, the speed from before SetAnimatorSpeed, and not 1.
  component->ResetAnimatorSpeed();
  EXPECT_EQ(animator->speed, 1.25f);
}

TEST_F(AnimatorComponentTest, OnlyKnownParametersAreForwarded) {
  auto* component = MakeAnimated({{"Grounded", AnimatorParameterType::Bool, 0},
                                  {"Speed", AnimatorParameterType::Float, 0},
                                  {"Combo", AnimatorParameterType::Int, 0},
                                  {"Jump", AnimatorParameterType::Trigger, 0}});
  component->SetBoolValue("Grounded", true);
  component->SetFloatValue("Speed", 4.0f);
  component->SetIntValue("Combo", 3);
  component->SetTrigger("Jump");
  EXPECT_TRUE(animator->GetBool("Grounded"));
  EXPECT_EQ(animator->GetFloat("Speed"), 4.0f);
  EXPECT_EQ(animator->GetInteger("Combo"), 3);
  // A trigger that is set but not yet consumed reads as true. No AnimatedFrame may run before this
  // line, as it would consume the trigger.
  EXPECT_TRUE(animator->GetBool("Jump"));
  // Unknown names do nothing (the state machine itself would refuse them).
  component->SetBoolValue("Flying", true);
  component->SetFloatValue("MotionSpeed", 2.0f);
  component->SetIntValue("Lives", 1);
  component->SetTrigger("Run");
  // Play looks for a parameter with the motion's name before recording anything, so the request
  // stays None.
  component->Play(MotionType::Run);
  EXPECT_EQ(component->MotionType, MotionType::None) << "no parameter named after the motion";
}

TEST_F(AnimatorComponentTest, MotionSpeedIsSetOnlyWhereTheControllerHasIt) {
  auto* component = MakeAnimated({{"Run", AnimatorParameterType::Trigger, 0}});
  // The speed of 2 has no parameter to go to here; the trigger must fire all the same, without an
  // error.
  component->Play(MotionType::Run, 2.0f);
  AnimatedFrame();
  EXPECT_EQ(animator->currentStateName(), "Run");
  EXPECT_TRUE(log.Texts(LogSeverity::Error).empty());
}

TEST_F(AnimatorComponentTest, ARefusedTriggerFailsOnceWithTheMotionsName) {
  // The clip exists but the controller has no trigger of that name: PlayInTime accepts it.
  auto* component = MakeAnimated({{"MotionSpeed", AnimatorParameterType::Float, 1}});
  // 2 seconds over 2 seconds gives a speed of 1, which is accepted, so the failure comes only when
  // the trigger is set.
  component->PlayInTime(MotionType::Run, 2.0f);
  // Update is called directly so that the exception reaches the test.
  EXPECT_EQ(MessageOf([&] { component->Update(); }), "动作播放失败: Run");
  try {
    // A new request is needed, because the failed one was dropped when it threw.
    component->PlayInTime(MotionType::Run, 2.0f);
    component->Update();
  } catch (const Exception& e) {
    // The thrown exception names the motion and carries the underlying failure as its inner
    // exception.
    EXPECT_NE(e.InnerException(), nullptr);
  }
  AnimatedFrame();
  EXPECT_TRUE(log.Texts(LogSeverity::Error).empty()) << "the failed request was dropped, not retried every frame";
}

TEST_F(AnimatorComponentTest, WithoutAStateMachineEverythingIsInert) {
  auto* unit = ComponentFactory::CreateWithId<Unit>(2);
  unit->SetSceneObject(Engine::SceneObject::Create("Plain"));
  auto* component = unit->AddComponent<AnimatorComponent>();
  EXPECT_EQ(component->Animator(), nullptr);
  component->Play(MotionType::Run);
  component->SetFloatValue("Speed", 1);
  component->SetAnimatorSpeed(2);
  component->ResetAnimatorSpeed();
  EXPECT_EQ(component->MotionType, MotionType::None);
  // Pausing still records its state without an animator, so isStop follows the pause and run
  // calls.
  component->PauseAnimator();
  EXPECT_TRUE(component->isStop);
  component->RunAnimator();
  EXPECT_FALSE(component->isStop);
  // Without an animator no clips were learned, so even Idle is not found.
  EXPECT_THROW(component->AnimationTime(MotionType::Idle), Exception);
  Frame(0.016f);

  // A unit without an animation moves normally.
  auto* move = unit->AddComponent<MoveComponent>();
  move->MoveToDir({1, 0, 0});
  Frame(1.0f);
  EXPECT_EQ(unit->Position(), glm::vec3(1, 0, 0));
}

TEST_F(AnimatorComponentTest, MovementReportsItsSpeedToTheAnimation) {
  MakeStandard();
  auto* unit = ComponentFactory::CreateWithId<Unit>(3);
  // Unit 3 takes over the scene object built for unit 1, so its components find the animator that
  // the test can read.
  unit->SetSceneObject(animator->sceneObject());
  unit->AddComponent<AnimatorComponent>();
  auto* move = unit->AddComponent<MoveComponent>();
  // The reported value is the length of the velocity: the root of 9 + 16 is 5. It arrives with the
  // call itself, without a frame.
  move->MoveToDir({3, 0, 4});
  EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 5.0f);
  move->Stop();
  EXPECT_EQ(animator->GetFloat("Speed"), 0.0f);
}

}  // namespace
