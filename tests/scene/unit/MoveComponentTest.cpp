/*
 * Exercises walking and turning of a unit. Movement adds up all speed records, multiplies by the
 * frame time and stops at the destination, while a turn runs on its own clock t up to TurnTime.
 * Calls such as MoveToDest and Turn only set targets, and Frame applies them, so the expected
 * values follow from the frame times given. IsArrived governs movement alone and has no effect on
 * turning.
 */
#include "scene/unit/MoveComponent.h"

#include "core/Exception.h"
#include "scene/SceneFixture.h"
#include "scene/animation/AnimatorComponent.h"
#include "scene/unit/PositionHelper.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace OrvModel;

namespace {

class MoveComponentTest : public OrvTest::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    unit = MakeUnit(1);
    move = unit->GetComponent<MoveComponent>();
  }
  Unit* unit = nullptr;
  MoveComponent* move = nullptr;
};

TEST_F(MoveComponentTest, WakesStandingWithAZeroMainRecord) {
  EXPECT_TRUE(move->IsArrived());
  EXPECT_FALSE(move->hasDest);
  EXPECT_EQ(move->TurnTime, 0.1f);
  // A turn is over once t has passed TurnTime, so the largest float means that no turn is running.
  EXPECT_EQ(move->t, std::numeric_limits<float>::max());
  ASSERT_NE(move->GetSpeed(move->mainSpeed), nullptr);
  EXPECT_EQ(move->speeds.size(), 1u);
  EXPECT_EQ(move->Speed(), glm::vec3(0.0f));
}

TEST_F(MoveComponentTest, ADestinationCloserThanATenthOnlyMarksArrival) {
  move->MoveToDir({1, 0, 0});
  ASSERT_FALSE(move->IsArrived());
  // The distance of 0.05 is under the limit of 0.1, so the call marks arrival and leaves the
  // earlier speed in place.
  move->MoveToDest({0.05f, 0, 0}, 10);
  EXPECT_TRUE(move->IsArrived());
  EXPECT_EQ(move->MainSpeed(), glm::vec3(1, 0, 0)) << "the speeds stay as they were";
  Frame(0.033f);
  EXPECT_EQ(unit->Position(), glm::vec3(0.0f)) << "an arrived unit does not move";
}

TEST_F(MoveComponentTest, AStepPastTheDestinationLandsExactlyOnIt) {
  const glm::vec3 dest(0.2f, 0, 0);
  move->MoveToDest(dest, 10);
  EXPECT_FALSE(move->IsArrived());
  EXPECT_TRUE(move->hasDest);
  EXPECT_FLOAT_EQ(move->MainSpeed().x, 10.0f);
  Frame(0.033f);  // a step of 0.33 against 0.2 remaining
  // Compared exactly, because the last step sets the position to the destination instead of adding
  // to it.
  EXPECT_EQ(unit->Position(), dest);
  EXPECT_TRUE(move->IsArrived());
}

TEST_F(MoveComponentTest, MovesByVelocityTimesFrameTimeUntilItArrives) {
  unit->SetPosition({1, 0, 1});
  move->MoveToDest({1, 0, 4}, 2);  // 3 units at 2 per second
  int frames = 0;
  // The limit lets a unit that never arrives fail the test instead of hanging it.
  while (!move->IsArrived() && frames < 1000) {
    Frame(0.1f);
    ++frames;
    if (frames == 5) {
      EXPECT_NEAR(unit->Position().z, 2.0f, 1e-5f);
    }
  }
  // 3 units at 2 per second take 1.5 seconds, which is 15 frames of 0.1.
  EXPECT_EQ(frames, 15);
  EXPECT_EQ(unit->Position(), glm::vec3(1, 0, 4));
}

TEST_F(MoveComponentTest, AZeroDirectionLeavesTheUnitStanding) {
  move->MoveToDir(glm::vec3(0.0f));
  EXPECT_FALSE(move->IsArrived());
  Frame(0.033f);
  EXPECT_EQ(unit->Position(), glm::vec3(0.0f));
  // With no destination there is nothing to arrive at, so the unit counts as moving although its
  // speed is zero.
  EXPECT_FALSE(move->IsArrived());
}

TEST_F(MoveComponentTest, TheVelocityIsTheSumOfEveryRecord) {
  move->MoveToDir({1, 0, 0});
  const int64_t wind = move->AddSpeed({0, 0, 2});
  EXPECT_EQ(move->Speed(), glm::vec3(1, 0, 2));
  Frame(0.5f);
  // The summed speed (1, 0, 2) over half a second.
  EXPECT_EQ(unit->Position(), glm::vec3(0.5f, 0, 1));
  move->RemoveSpeed(wind);
  move->RemoveSpeed(wind);  // an unknown id does nothing
  EXPECT_EQ(move->GetSpeed(wind), nullptr);
  EXPECT_EQ(move->Speed(), glm::vec3(1, 0, 0));
}

TEST_F(MoveComponentTest, StopRemovesEveryRecordAndMainSpeedRecreatesTheMainOne) {
  move->MoveToDir({3, 0, 0});
  move->AddSpeed({0, 0, 1});
  move->Stop();
  EXPECT_TRUE(move->speeds.empty());
  EXPECT_FALSE(move->IsArrived()) << "Stop leaves IsArrived alone";
  Frame(0.1f);
  EXPECT_EQ(unit->Position(), glm::vec3(0.0f));
  // Reading the main speed creates the missing record, so the check for an empty map has to come
  // before this call.
  EXPECT_EQ(move->MainSpeed(), glm::vec3(0.0f));
  ASSERT_NE(move->GetSpeed(move->mainSpeed), nullptr);
  EXPECT_EQ(move->GetSpeed(move->mainSpeed)->Id, move->mainSpeed);
}

TEST_F(MoveComponentTest, Turn2DReachesItsTargetAfterATenthOfASecondOfFrames) {
  const glm::quat target = PositionHelper::GetVector3ToQuaternion(glm::vec3(0.0f), {1, 0, 0});
  move->Turn2D({1, 0, 0});
  float elapsed = 0;
  for (int frame = 0; frame < 4; ++frame) {
    Frame(0.025f);
    elapsed += 0.025f;
  }
  if (elapsed < 0.1f) Frame(0.025f);  // the frame time sum fell just short of 0.1
  EXPECT_TRUE(OrvTest::SameRotation(unit->Rotation(), target));
  // Halfway through a second turn the rotation is halfway there.
  move->Turn(0.0f, 0.2f);  // angle 0 looks along +x: already there
  // Replaces the turn of the line above before any frame has run.
  move->Turn(90.0f, 0.2f);  // back to +z
  Frame(0.1f);
  // 0.1 of 0.2 seconds has passed, so the expected rotation is a slerp at 0.5.
  const glm::quat half = glm::slerp(target, glm::quat(1, 0, 0, 0), 0.5f);
  EXPECT_TRUE(OrvTest::SameRotation(unit->Rotation(), half, 1e-4f));
  Frame(0.1f);
  EXPECT_TRUE(OrvTest::SameRotation(unit->Rotation(), glm::quat(1, 0, 0, 0)));
}

TEST_F(MoveComponentTest, TurningTowardTheOwnPositionChangesNothing) {
  const glm::quat before = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
  unit->SetRotation(before);
  // The direction to the own position has no length, and a rotation computed from it would not be
  // valid, so the call must leave the rotation as it is.
  move->TurnImmediately(unit->Position());
  EXPECT_TRUE(OrvTest::SameRotation(unit->Rotation(), before));

  // A timed turn toward the own position leaves a running turn going.
  move->Turn(glm::vec3(0, 0, 5), 0.2f);
  Frame(0.1f);
  move->Turn(unit->Position());
  // The first turn's time is still in force, which shows that the second call did not replace it.
  EXPECT_EQ(move->TurnTime, 0.2f);
  Frame(0.1f);
  EXPECT_TRUE(OrvTest::SameRotation(unit->Rotation(), glm::quat(1, 0, 0, 0)));
  for (float c : {unit->Rotation().x, unit->Rotation().y, unit->Rotation().z, unit->Rotation().w}) {
    EXPECT_FALSE(std::isnan(c));
  }
}

TEST_F(MoveComponentTest, ImmediateTurnsDoNotStopARunningTurn) {
  move->Turn(0.0f, 0.2f);
  // The running turn keeps its own target, so the following frame overwrites this rotation and
  // ends at angle 0.
  move->TurnImmediately(180.0f);
  EXPECT_TRUE(OrvTest::SameRotation(unit->Rotation(), PositionHelper::GetAngleToQuaternion(180)));
  Frame(0.3f);
  EXPECT_TRUE(OrvTest::SameRotation(unit->Rotation(), PositionHelper::GetAngleToQuaternion(0)));
}

TEST_F(MoveComponentTest, ATurnTimeOfZeroOrLessCompletesOnTheNextFrame) {
  for (float turnTime : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    // Starts each round away from the target; otherwise the result of the round before would
    // satisfy the check.
    unit->SetRotation(glm::quat(1, 0, 0, 0));
    move->Turn(0.0f, turnTime);
    // No time passes in this frame, yet the turn must finish. Dividing elapsed by total time would
    // give 0/0 here.
    Frame(0.0f);
    EXPECT_TRUE(OrvTest::SameRotation(unit->Rotation(), PositionHelper::GetAngleToQuaternion(0))) << turnTime;
    Frame(0.016f);
    // In the NaN round this also shows that TurnTime holds an ordinary number, since no value is
    // greater than NaN.
    EXPECT_GT(move->t, move->TurnTime) << "the turn is over";
  }
}

TEST_F(MoveComponentTest, NonFiniteInputIsRefusedBeforeItReachesTheUnit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_THROW(move->MoveToDest({nan, 0, 0}, 1), ArgumentException);
  EXPECT_THROW(move->MoveToDest({1, 0, 0}, inf), ArgumentException);
  EXPECT_THROW(move->MoveToDir({0, inf, 0}), ArgumentException);
  EXPECT_THROW(move->Turn(nan), ArgumentException);
  EXPECT_THROW(move->Turn(glm::quat(0, 0, 0, 0)), ArgumentException);
  EXPECT_THROW(move->TurnImmediately(glm::quat(nan, 0, 0, 0)), ArgumentException);
  EXPECT_THROW(move->Turn2D({inf, 0, 0}), ArgumentException);
  // Converting two equal points gives a rotation that the unit refuses, so callers have to handle
  // that case before setting it.
  EXPECT_THROW(unit->SetRotation(PositionHelper::GetVector3ToQuaternion({1, 0, 0}, {1, 0, 0})), ArgumentException);
  EXPECT_THROW(unit->SetPosition({0, nan, 0}), ArgumentException);
  // The refused calls must have changed nothing: no movement or turn was started, and the next
  // frame leaves the unit in place.
  EXPECT_TRUE(move->IsArrived());
  Frame(0.1f);
  EXPECT_EQ(unit->Position(), glm::vec3(0.0f));
  EXPECT_EQ(unit->Rotation(), glm::quat(1, 0, 0, 0));
}

TEST_F(MoveComponentTest, AUnitWhoseSceneObjectIsGoneIsLeftAlone) {
  move->MoveToDir({1, 0, 0});
  // The unit itself lives on. Its component must skip the update quietly, while asking for the
  // position directly throws.
  Engine::SceneObject::Destroy(unit->SceneObject());
  EXPECT_EQ(unit->SceneObject(), nullptr);
  Frame(0.1f);
  EXPECT_TRUE(log.Texts(LogSeverity::Error).empty());
  EXPECT_THROW(unit->Position(), InvalidOperationException);
}

TEST_F(MoveComponentTest, ARecycledComponentWakesAfresh) {
  // Leaves a destination, an unfinished walk and a running turn behind, so that any state carried
  // over would be seen.
  move->MoveToDest({5, 0, 0}, 1);
  move->Turn(0.0f);
  unit->RemoveComponent<MoveComponent>();
  auto* again = unit->AddComponent<MoveComponent>();
  // The same pointer proves that the checks below look at a reused instance and not at a new one.
  EXPECT_EQ(again, move) << "taken back from the pool";
  EXPECT_TRUE(again->IsArrived());
  EXPECT_FALSE(again->hasDest);
  EXPECT_GT(again->t, again->TurnTime);
  EXPECT_EQ(again->speeds.size(), 1u);
}

TEST_F(MoveComponentTest, FramesOfWalkingAndTurningUnitsAllocateNothing) {
  std::vector<MoveComponent*> moves{move};
  for (int64_t id = 2; id <= 50; ++id) moves.push_back(MakeUnit(id)->GetComponent<MoveComponent>());
  for (size_t i = 0; i < moves.size(); ++i) {
    // Mixes both kinds of walking. At 3 per second for about 1.6 seconds, no unit gets near a
    // destination 100 away.
    if (i % 2 == 0) moves[i]->MoveToDest({100, 0, static_cast<float>(i)}, 3);
    else moves[i]->MoveToDir({0, 0, 1});
    // The turns last 0.5 seconds, so the measured frames cover units that are turning and units
    // that have finished.
    moves[i]->Turn(static_cast<float>(i), 0.5f);
  }
  // One frame runs before counting starts, so that allocations made only in the first pass are not
  // counted.
  Frame(0.016f);
  OrvTest::AllocationCounter allocations;
  for (int frame = 0; frame < 100; ++frame) Frame(0.016f);
  EXPECT_EQ(allocations.Count(), 0);
}

}  // namespace
