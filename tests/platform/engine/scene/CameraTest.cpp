/*
 * Checks the camera's mapping between world and screen, the choice of the main camera, and
 * creating and copying cameras. The fixture fixes the screen at 800 by 400, and the expected
 * pixels follow from that size and its aspect of 2. Cameras live on scene objects, whose pose,
 * active flag and destruction affect the results. Scene and host are global and are reset around
 * each fixture test; the last test instead leaves a camera in the scene while a child process
 * exits.
 */
#include "platform/engine/scene/Camera.h"

#include "platform/engine/host/Host.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneManager.h"
#include "platform/engine/scene/SceneObject.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Engine;

namespace {

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneManager::Reset();
    Host::Reset();
    // Puts the screen centre at (400, 200), the pixel for points straight ahead.
    Host::SetScreen(800, 400);
    RegisterCameraComponents();
  }
  void TearDown() override {
    SceneManager::Reset();
    Host::Reset();
  }

  // The scene object holds the camera, so the returned pointer is good only until that object is
  // destroyed.
  static Camera* MakeCamera(const char* name, bool main = true) {
    auto* camera = SceneObject::Create(name)->AddComponent<Camera>();
    camera->isMainCamera = main;
    return camera;
  }
};

TEST_F(CameraTest, PointsAheadLandOnTheScreenAtTheirDepth) {
  Camera* camera = MakeCamera("Camera");
  camera->fieldOfView = 90;  // at depth d the view is 2d high and 4d wide (aspect 2)
  EXPECT_EQ(camera->WorldToScreenPoint({0, 0, 5}), glm::vec3(400, 200, 5));
  // At depth 5 the view reaches 5 up and 10 to the side, so (10, 5) is the top right corner, pixel
  // (800, 400). Screen y grows upwards, and z carries the depth.
  const glm::vec3 corner = camera->WorldToScreenPoint({10, 5, 5});
  EXPECT_NEAR(corner.x, 800, 1e-3f);
  EXPECT_NEAR(corner.y, 400, 1e-3f);
  // Dividing by a depth of 0 has no usable result, so such a point is placed at the screen centre.
  EXPECT_EQ(camera->WorldToScreenPoint({1, 1, 0}), glm::vec3(400, 200, 0)) << "the camera's own plane";

  camera->orthographic = true;
  camera->orthographicSize = 2;  // 4 high, 8 wide
  // Half the width is 4 and half the height 2, so (4, -2) is the bottom right corner. The depth of
  // 30 does not change x or y.
  const glm::vec3 flat = camera->WorldToScreenPoint({4, -2, 30});
  EXPECT_NEAR(flat.x, 800, 1e-3f);
  EXPECT_NEAR(flat.y, 0, 1e-3f);
  EXPECT_EQ(flat.z, 30);
}

TEST_F(CameraTest, ScreenToWorldUndoesWorldToScreenThroughTheObjectsPose) {
  Camera* camera = MakeCamera("Camera");
  auto* object = camera->sceneObject();
  // A shifted and rotated pose makes the round trip depend on the object's transform, not just on
  // the projection.
  object->localPosition = {3, 8, -6};
  object->localRotation = glm::angleAxis(glm::radians(50.0f), glm::vec3(1, 0, 0)) *
                          glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0));
  for (bool orthographic : {false, true}) {
    camera->orthographic = orthographic;
    for (const glm::vec3& world : std::vector<glm::vec3>{{0, 0, 0}, {3, 0, 4}, {-2, 1, 7}}) {
      const glm::vec3 screen = camera->WorldToScreenPoint(world);
      EXPECT_GT(screen.z, 0.0f);
      EXPECT_NEAR(glm::distance(camera->ScreenToWorldPoint(screen), world), 0.0f, 1e-4f) << orthographic;
      // The ray through that pixel passes through the point.
      const Ray ray = camera->ScreenPointToRay(screen);
      EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
      // The direction has length 1, so the dot product is the distance along the ray to the point
      // nearest to world. That point must coincide with world itself.
      const float along = glm::dot(world - ray.origin, ray.direction);
      EXPECT_NEAR(glm::distance(ray.GetPoint(along), world), 0.0f, 1e-4f) << orthographic;
    }
  }
  EXPECT_NEAR(glm::distance(camera->forward(), object->localRotation * glm::vec3(0, 0, 1)), 0.0f, 1e-6f);
}

TEST_F(CameraTest, TheMainCameraIsTheFirstLiveEnabledMarkedOne) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* unmarked = MakeCamera("Unmarked", false);
  Camera* first = MakeCamera("First");
  Camera* second = MakeCamera("Second");
  EXPECT_EQ(Camera::main(), first);
  first->enabled = false;
  EXPECT_EQ(Camera::main(), second);
  first->enabled = true;
  first->sceneObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), second);
  SceneObject::Destroy(second->sceneObject());
  // The pointer dangles after Destroy, so from here on it is only passed to IsLive and never
  // dereferenced.
  EXPECT_FALSE(Camera::IsLive(second));
  EXPECT_EQ(Camera::main(), nullptr);
  EXPECT_TRUE(Camera::IsLive(unmarked));
  // Unmarked and First remain. First still counts although its object is inactive, which only
  // keeps it from being the main camera.
  EXPECT_EQ(Camera::allCameras().size(), 2u);
}

TEST_F(CameraTest, TemplatesSetTheFieldsAndCopiesAreCamerasToo) {
  // Whole numbers are accepted for float fields. A camera refers to no assets, so no resolver is
  // passed.
  const boost::json::object fields{{"fieldOfView", 40}, {"orthographic", true}, {"orthographicSize", 3.5},
                                   {"nearClipPlane", 0.5}, {"farClipPlane", 200}, {"isMainCamera", true}};
  auto component = ComponentRegistry::Create("Camera", fields, nullptr);
  auto* camera = dynamic_cast<Camera*>(component.get());
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->fieldOfView, 40);
  EXPECT_TRUE(camera->orthographic);
  EXPECT_EQ(camera->orthographicSize, 3.5f);
  EXPECT_EQ(camera->nearClipPlane, 0.5f);
  EXPECT_EQ(camera->farClipPlane, 200);
  EXPECT_TRUE(camera->isMainCamera);
  EXPECT_THROW(ComponentRegistry::Create("Camera", {{"fieldOfView", "wide"}}, nullptr), std::runtime_error);

  auto* object = SceneObject::Create("Rig");
  object->Attach(std::move(component));
  SceneObject* copy = SceneObject::Instantiate(*object);
  auto* copied = copy->GetComponent<Camera>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->orthographicSize, 3.5f);
  // The original and its copy; the failed creation above has left no entry behind.
  EXPECT_EQ(Camera::allCameras().size(), 2u);
}

TEST_F(CameraTest, DegenerateSettingsStillGiveFiniteResults) {
  Camera* camera = MakeCamera("Camera");
  // The tangent of half of 0 degrees is 0, as is an orthographic size of 0, and dividing by either
  // would give infinity or NaN. Only finiteness is required, not a particular pixel.
  camera->fieldOfView = 0;
  const glm::vec3 narrow = camera->WorldToScreenPoint({0.001f, 0, 10});
  EXPECT_TRUE(std::isfinite(narrow.x));
  camera->orthographic = true;
  camera->orthographicSize = 0;
  const glm::vec3 flat = camera->WorldToScreenPoint({1, 1, 1});
  EXPECT_TRUE(std::isfinite(flat.x) && std::isfinite(flat.y));
}

// The statement runs in a child process, where std::exit runs the static destructors. Exit code 0
// also requires that the camera was found as the main one.
TEST(CameraExitTest, ACameraStillInTheSceneAtExitIsDestroyedCleanly) {
  // The scene's objects outlive the statics of the camera's file; under the address sanitizer a
  // camera list destroyed first would be a use after free at exit.
  EXPECT_EXIT(
      {
        SceneObject::Create("Main Camera")->AddComponent<Camera>()->isMainCamera = true;
        std::exit(Camera::main() != nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
