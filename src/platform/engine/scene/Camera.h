#pragma once

#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/Ray.h"

#include <glm/glm.hpp>

#include <vector>

namespace Engine {

// A camera: it looks along the +z axis of its scene object (y up), from the object's world
// position and rotation, and maps between world space and the host's screen (Host::screenWidth
// x screenHeight pixels, origin at the bottom-left corner, y up). Perspective by default, or
// orthographic. Screen points carry a third component: the depth in world units in front of the
// camera (along its forward axis). Main thread only.
class Camera : public ComponentOf<Camera> {
 public:
  static constexpr const char* EngineTypeName = "Camera";

  Camera();
  Camera(const Camera& other);
  Camera& operator=(const Camera&) = delete;
  ~Camera() override;

  // Vertical field of view in degrees (perspective); kept between 1e-5 and 179 when used.
  float fieldOfView = 60.0f;
  // Orthographic projection instead of perspective.
  bool orthographic = false;
  // Half the height of the orthographic view in world units.
  float orthographicSize = 5.0f;
  // Nearest and farthest distance drawn (ScreenPointToRay starts on the near plane).
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  // Whether the camera may be the main camera (see main()).
  bool isMainCamera = false;
  // A disabled camera is never the main camera.
  bool enabled = true;

  // The main camera: the first live, enabled camera marked isMainCamera whose scene object is
  // active, in creation order; null when there is none.
  static Camera* main();
  // Every live camera, in creation order.
  static const std::vector<Camera*>& allCameras();
  // Whether `camera` is a live camera (not yet destroyed).
  static bool IsLive(const Camera* camera);

  // Screen width over height.
  static float aspect();

  // The world point's screen position in pixels, z its depth in front of the camera. A point on
  // the camera's own plane (depth 0) has no perspective projection: the screen centre, z 0.
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  // The world point at screen position (x, y) and depth z in front of the camera.
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
  // The ray from the near plane through screen position (x, y), pointing away from the camera.
  Ray ScreenPointToRay(const glm::vec3& screen) const;

  // The view direction in world space (+z of the scene object).
  glm::vec3 forward() const;

  // A destroyed camera leaves the list of live cameras.
  void OnDestroy() override;

 private:
  // Half extents of the view at depth 1 (perspective) or the view itself (orthographic).
  glm::vec2 HalfExtents() const;
};

// Registers Camera with the ComponentRegistry. Fields: "fieldOfView", "orthographicSize",
// "nearClipPlane", "farClipPlane" (numbers), "orthographic", "isMainCamera", "enabled" (booleans);
// missing fields keep their defaults, unknown ones are ignored.
void RegisterCameraComponents();

}  // namespace Engine
