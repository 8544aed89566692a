/*
 * Builds units from a content bundle and follows them through their life in the scene. Creation
 * needs a loaded bundle, a UnitComponent on the root scene and a scene object at /Global/Unit, so
 * the fixture prepares the last two and a test loads the bundle itself. The tests cover the
 * finished unit, a walk driven frame by frame with a manual clock, the message for each missing
 * piece, and disposal through the registry. Failed creations are also checked for leftovers, both
 * in the registry and under the unit folder.
 */
#include "scene/unit/UnitFactory.h"

#include "content/ResourcesComponent.h"
#include "core/Exception.h"
#include "core/FrameLoop.h"
#include "core/Scene.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/loop/Clock.h"
#include "scene/SceneFixture.h"
#include "scene/animation/AnimatorComponent.h"
#include "scene/unit/CameraComponent.h"
#include "scene/unit/UnitComponent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

using namespace OrvModel;

namespace {

// Holds the parts a unit needs. The pointers are set again for each test in SetUp, after the base
// fixture has prepared the scene.
class UnitFactoryTest : public OrvTest::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    Engine::Host::SetContentFolder(ORV_DEMO_CONTENT_DIR);
    resources = Game::Scene()->AddComponent<ResourcesComponent>();
    units = Game::Scene()->AddComponent<UnitComponent>();
    // The game scene's unit folder, off the world origin so that placement goes through it.
    auto* global = Engine::SceneObject::Create("Global");
    // The name and parent matter: the factory finds this folder by its path, /Global/Unit.
    unitFolder = Engine::SceneObject::Create("Unit", global);
    unitFolder->localPosition = {2, 0, 0};
  }
  void TearDown() override {
    // The clock is process-wide, so a manual one left in place would stand still for later tests.
    Engine::Clock::UseSystem();
    SceneFixture::TearDown();
  }

  // Returns the message of a failed creation, followed by " <- " and the inner cause if there is
  // one. An empty string means that Create succeeded, in which case the new unit stays registered.
  static std::string FailureOf(int64_t id) {
    try {
      UnitFactory::Create(id);
    } catch (const Exception& e) {
      std::string text = e.Message();
      if (e.InnerException()) {
        // An exception_ptr can't be read directly; rethrowing it is the way to reach the text of
        // the inner exception.
        try {
          std::rethrow_exception(e.InnerException());
        } catch (const std::exception& inner) {
          text += " <- " + std::string(inner.what());
        }
      }
      return text;
    }
    return "";
  }

  ResourcesComponent* resources = nullptr;
  UnitComponent* units = nullptr;
  Engine::SceneObject* unitFolder = nullptr;
};

TEST_F(UnitFactoryTest, BuildsTheUnitFromTheDemoBundle) {
  resources->LoadBundle("Unit.bndl");
  Unit* unit = UnitFactory::Create(7);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->Id, 7);
  EXPECT_EQ(units->Get(7), unit);
  EXPECT_EQ(units->Count(), 1);

  Engine::SceneObject* object = unit->SceneObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Path(), "/Global/Unit/Skeleton");
  EXPECT_EQ(object->localScale, glm::vec3(0.5f)) << "the template's local placement is kept";
  // This is the world position, so the folder's offset of 2 along x shows up in it.
  EXPECT_EQ(unit->Position(), glm::vec3(2, 0, 0));
  ASSERT_NE(object->FindChild("Body"), nullptr);

  auto* animator = unit->GetComponent<AnimatorComponent>();
  ASSERT_NE(animator, nullptr);
  ASSERT_NE(animator->Animator(), nullptr);
  EXPECT_EQ(animator->animationClips, (std::map<std::string, float>{{"Idle", 2.0f}, {"Run", 0.8f}}));
  EXPECT_EQ(animator->Parameter, (std::set<std::string, std::less<>>{"Idle", "MotionSpeed", "Run", "Speed"}));
  auto* move = unit->GetComponent<MoveComponent>();
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->GetAnimator(), animator) << "the movement found the animation when it woke";
}

TEST_F(UnitFactoryTest, AUnitMovesToAClickedPointOverFramesOfAManualClock) {
  Engine::Clock::UseManual(1'700'000'000'000);
  resources->LoadBundle("Unit.bndl");
  // A camera above and behind the field, looking down at 45 degrees.
  auto* cameraObject = Engine::SceneObject::Create("Main Camera");
  cameraObject->localPosition = {0, 10, -10};
  cameraObject->localRotation = glm::angleAxis(glm::radians(45.0f), glm::vec3(1, 0, 0));
  auto* camera = cameraObject->AddComponent<Engine::Camera>();
  // Flagged before CameraComponent is added, because the component is expected to know its main
  // camera right afterwards.
  camera->isMainCamera = true;
  auto* follow = Game::Scene()->AddComponent<CameraComponent>();
  ASSERT_EQ(follow->MainCamera(), camera);
  Engine::SceneObject::Create("Init")->AddComponent<FrameLoop>();

  Unit* unit = UnitFactory::Create(7);
  follow->SetUnit(unit);
  auto* move = unit->GetComponent<MoveComponent>();
  auto* animator = unit->GetComponent<AnimatorComponent>();

  // The player taps where the ground point (3, 0, 4) shows on screen.
  const glm::vec3 tap = camera->WorldToScreenPoint({3, 0, 4});
  const Engine::Ray ray = camera->ScreenPointToRay(tap);
  // The ray has to point downwards; with a y of 0 the division below would have no result, and
  // with a positive y the ground would lie behind the camera.
  ASSERT_LT(ray.direction.y, 0.0f);
  // Solves origin.y + t * direction.y = 0 for the point at height 0. A height of 10 with a
  // direction.y of -0.5, for example, gives t = 20.
  const glm::vec3 ground = ray.GetPoint(-ray.origin.y / ray.direction.y);
  EXPECT_NEAR(glm::distance(ground, glm::vec3(3, 0, 4)), 0.0f, 1e-4f);

  // The unit starts at (2, 0, 0), so the way to (3, 0, 4) is (1, 0, 4), with length sqrt(17). The
  // facing check at the end uses the same vector.
  move->MoveToDest(ground, 5);
  move->Turn2D(ground - unit->Position());
  animator->Play(MotionType::Run, 1.5f);
  // Speed carries the movement speed of 5; the 1.5 passed to Play ends up in MotionSpeed.
  EXPECT_FLOAT_EQ(animator->Animator()->GetFloat("Speed"), 5.0f);

  Engine::Application::Step();  // the first frame has no elapsed time
  int frames = 0;
  glm::vec3 previous = unit->Position();
  // The cap of 200 frames ends the test with a failed count instead of a hang if the unit never
  // arrives.
  while (!move->IsArrived() && frames < 200) {
    // 20 ms at 5 units per second is the 0.1 step expected below.
    Engine::Clock::Advance(20);
    Engine::Application::Step();
    ++frames;
    const glm::vec3 now = unit->Position();
    // The landing frame is left out because it covers only the rest, about 0.02 units.
    if (!move->IsArrived()) {
      EXPECT_NEAR(glm::distance(previous, now), 0.1f, 1e-4f) << "5 units per second";
    }
    previous = now;
  }
  // sqrt(17) = 4.12 units at 0.1 per frame: 41 steps and the landing.
  EXPECT_EQ(frames, 42);
  EXPECT_NEAR(glm::distance(unit->Position(), ground), 0.0f, 1e-5f);
  EXPECT_EQ(animator->Animator()->currentStateName(), "Run");
  EXPECT_FLOAT_EQ(animator->Animator()->GetFloat("MotionSpeed"), 1.5f);
  // The requested 1.5 lives on in the animator's parameter, while the component's own field reads
  // 1.0 by now.
  EXPECT_EQ(animator->MontionSpeed, 1.0f);
  const glm::vec3 facing = unit->Rotation() * glm::vec3(0, 0, 1);
  EXPECT_NEAR(glm::distance(facing, glm::normalize(glm::vec3(1, 0, 4))), 0.0f, 1e-5f);
  // The camera kept its height one unit behind the unit.
  EXPECT_NEAR(glm::distance(cameraObject->Position(), glm::vec3(ground.x, 10, ground.z - 1)), 0.0f, 1e-5f);
  // The streamed front() is evaluated only when the check fails, and then the list has at least
  // one entry.
  EXPECT_TRUE(log.Texts(LogSeverity::Error).empty()) << log.Texts(LogSeverity::Error).front();
}

TEST_F(UnitFactoryTest, FailuresNameTheirCauseAndLeaveNothingBehind) {
  // No bundle is loaded yet. The message gives the names in lower case, although the bundle is
  // loaded as Unit.bndl below.
  EXPECT_EQ(FailureOf(1), "not found asset: unit.bndl/unit");

  resources->LoadBundle("Unit.bndl");
  UnitFactory::Create(1);
  EXPECT_EQ(FailureOf(1), "An item with the same key has already been added. Key: 1");
  // Still one child: the refused duplicate left no second object in the folder.
  EXPECT_EQ(unitFolder->ChildCount(), 1u);
  // Destroying Global takes the unit folder with it. Unit 1 stays registered all the same, which
  // is why the count below is 1.
  Engine::SceneObject::Destroy(unitFolder->Parent());
  EXPECT_EQ(FailureOf(2), "no scene object at /Global/Unit");
  EXPECT_EQ(units->Count(), 1);

  // The folder is still gone at this point, so the message also shows that the missing component
  // is reported ahead of the missing folder.
  Game::Scene()->RemoveComponent<UnitComponent>();
  EXPECT_EQ(FailureOf(3), "the root scene has no UnitComponent");
}

TEST_F(UnitFactoryTest, ATemplateWithoutSkeletonFailsWithTheKeyedLookupMessage) {
  // The random suffix keeps test runs on one machine from sharing a folder.
  const auto folder = std::filesystem::temp_directory_path() / ("orv-unit-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder);
  Engine::Host::SetContentFolder(folder.string());
  Engine::ContentWriter writer("unit.bndl");
  // The template is valid but its collector is empty, so the bundle and the asset are found and
  // only the lookup of Skeleton fails.
  writer.AddAsset("Unit", Engine::AssetType::Template,
                  R"({"name": "Unit", "components": [{"type": "ReferenceCollector", "fields": {"data": []}}]})");
  writer.WriteBundle((folder / "unit.bndl").string());
  resources->LoadBundle("unit.bndl");
  EXPECT_EQ(FailureOf(1),
            "获取Unit的ReferenceCollector key失败, key: Skeleton <- Unit.bndl/Unit holds no scene-object template under "
            "\"Skeleton\"");
  EXPECT_EQ(unitFolder->ChildCount(), 0u);
  EXPECT_EQ(units->Count(), 0);
  resources->UnloadBundle("unit.bndl");
  std::filesystem::remove_all(folder);
}

TEST_F(UnitFactoryTest, TheRegistriesDisposeWhatTheyHold) {
  resources->LoadBundle("Unit.bndl");
  Unit* a = UnitFactory::Create(1);
  Unit* b = UnitFactory::Create(2);
  units->MyUnit = a;
  // RemoveNoDispose only unregisters, so b can be added again under the same id; Remove
  // unregisters and disposes.
  units->RemoveNoDispose(2);
  EXPECT_FALSE(b->IsDisposed());
  EXPECT_EQ(units->Get(2), nullptr);
  units->Add(b);
  units->Remove(2);
  EXPECT_TRUE(b->IsDisposed());
  EXPECT_EQ(b->SceneObject(), nullptr) << "a disposed unit forgets its object";
  EXPECT_EQ(unitFolder->ChildCount(), 2u) << "the objects stay in the scene";

  ASSERT_EQ(UnitComponent::Instance, units);
  // Removing the component disposes the units it still holds, here only a.
  Game::Scene()->RemoveComponent<UnitComponent>();
  EXPECT_TRUE(a->IsDisposed());
  EXPECT_EQ(UnitComponent::Instance, nullptr);
}

}  // namespace
