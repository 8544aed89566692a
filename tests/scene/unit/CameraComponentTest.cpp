/*
 * Checks the scene component that places the main camera relative to a followed unit on every
 * frame. The component takes the camera when it is added, so the fixture creates the camera first
 * and a test that changes the main camera flag adds the component again.
 */
#include "scene/unit/CameraComponent.h"

#include "core/Scene.h"
#include "scene/SceneFixture.h"

#include <gtest/gtest.h>

using namespace OrvModel;

namespace {

class CameraComponentTest : public OrvTest::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    cameraObject = Engine::SceneObject::Create("Main Camera");
    cameraObject->localPosition = {0, 12, 0};
    camera = cameraObject->AddComponent<Engine::Camera>();
    camera->isMainCamera = true;
  }
  Engine::SceneObject* cameraObject = nullptr;
  Engine::Camera* camera = nullptr;
};

TEST_F(CameraComponentTest, FollowsTheUnitAtItsOwnHeightOneUnitBehind) {
  auto* follow = Game::Scene()->AddComponent<CameraComponent>();
  EXPECT_EQ(follow->MainCamera(), camera);
  Frame(0.016f);
  EXPECT_EQ(cameraObject->Position(), glm::vec3(0, 12, 0)) << "no unit: nothing moves";

  Unit* unit = MakeUnit(1, {4, 0, 7});
  follow->SetUnit(unit);
  Frame(0.016f);
  // x comes from the unit, the height stays the camera's own 12, and z is one behind: 7-1=6.
  EXPECT_EQ(cameraObject->Position(), glm::vec3(4, 12, 6));

  // The follow runs after the movement of the same frame.
  unit->GetComponent<MoveComponent>()->MoveToDir({0, 0, 10});
  Frame(0.5f);
  // The unit moves 10 * 0.5 = 5 to z 12, so the camera is at 11. Following before the movement
  // would leave it at 6.
  EXPECT_EQ(cameraObject->Position(), glm::vec3(4, 12, 11));

  unit->Dispose();
  EXPECT_EQ(follow->Unit(), nullptr) << "a disposed unit is no longer followed";
  // Put back by hand, so that a camera still following would visibly move.
  cameraObject->localPosition = {0, 12, 0};
  Frame(0.016f);
  EXPECT_EQ(cameraObject->Position(), glm::vec3(0, 12, 0));
}

TEST_F(CameraComponentTest, WithoutAMainCameraItDoesNothing) {
  camera->isMainCamera = false;
  auto* follow = Game::Scene()->AddComponent<CameraComponent>();
  EXPECT_EQ(follow->MainCamera(), nullptr);
  follow->SetUnit(MakeUnit(1, {4, 0, 7}));
  Frame(0.016f);
  EXPECT_EQ(cameraObject->Position(), glm::vec3(0, 12, 0));

  // A camera destroyed after the component took it is not touched.
  camera->isMainCamera = true;
  Game::Scene()->RemoveComponent<CameraComponent>();
  follow = Game::Scene()->AddComponent<CameraComponent>();
  follow->SetUnit(MakeUnit(2, {1, 0, 1}));
  Engine::SceneObject::Destroy(cameraObject);
  EXPECT_EQ(follow->MainCamera(), nullptr);
  Frame(0.016f);
  // An update that failed on the destroyed camera would show up as a logged error.
  EXPECT_TRUE(log.Texts(LogSeverity::Error).empty());
}

}  // namespace
