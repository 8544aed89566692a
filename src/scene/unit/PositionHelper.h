#pragma once

#include "platform/engine/scene/Ray.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace OrvModel {

class Unit;

// Plain geometry for units on the ground plane. Angles are in degrees. The engine's conventions:
// y is up, an object looks along its +z axis, and a positive angle about the up axis turns +z
// toward +x (clockwise seen from above). "Flat" means the x and z components. No function returns
// NaN for finite input.
class PositionHelper {
 public:
  // Two vectors are equal when the squared length of their difference is below this.
  static constexpr float kEqualitySquared = 9.9999994e-11f;
  static bool Equal(const glm::vec3& a, const glm::vec3& b);

  // The rotation that looks from `source` toward `dire` with the world up axis as up; the all-zero
  // quaternion when the two points are equal. Looking straight up or down, the up axis is
  // replaced: the object tilts about its x axis.
  static glm::quat GetVector3ToQuaternion(const glm::vec3& source, const glm::vec3& dire);
  // A turn of 90 - angle about the up axis: 90 is the identity, 0 looks along +x.
  static glm::quat GetAngleToQuaternion(float angle);
  static glm::quat AngleToQuaternion(int32_t angle);

  // Ground-plane conversions: (x, 0, y), (x, 0, y), (x, 0, z), and (x, z).
  static glm::vec3 RayCastV2ToV3(const glm::vec2& pos) { return {pos.x, 0.0f, pos.y}; }
  static glm::vec3 RayCastXYToV3(float x, float y) { return {x, 0.0f, y}; }
  static glm::vec3 RayCastV3ToV3(const glm::vec3& pos) { return {pos.x, 0.0f, pos.z}; }
  static glm::vec2 IgnoreYAxis(const glm::vec3& vector3) { return {vector3.x, vector3.z}; }

  // Distance between the flat positions of two units' scene objects.
  static float Distance2D(const Unit& u1, const Unit& u2);
  // Distance between (a.x, a.z) and (b.x, b.z).
  static float Distance2D(const glm::vec3& a, const glm::vec3& b);

  // The unsigned angle between the vectors (0 to 180) when the y component of from x to is
  // positive, otherwise 360 minus it. A zero vector counts as angle 0 (so the result is 360).
  static float Vector3ToAngle360(const glm::vec3& from, const glm::vec3& to);

  // Distance from the flat point to the flat line through start and end. When start and end are
  // in the same flat place the line is that point: the distance to it.
  static float DistanceOfPointToVector(const glm::vec3& startPoint, const glm::vec3& endPoint, const glm::vec3& point);

  // sqrt(x^2 + y^2).
  static float GGTheorem(float x, float y);

  // Whether the ray meets the sphere; `dist` is then the distance along the ray to where it
  // enters (0 when the ray starts inside), else 0. A sphere wholly behind the ray's start, or a
  // ray without direction, is not met.
  static bool RayCastSphere(const Engine::Ray& ray, const glm::vec3& center, float redius, float& dist);

  // Whether the flat point lies on the left of the flat vector through the origin point, by the
  // sign of the vector's normal scaled by originPoint.x / vector3.z against the normalized
  // point - originPoint. Where that normal is undefined (vector3.z or originPoint.x is 0) the
  // plain side test is used: left of the vector as seen from above looking along it. A point
  // on the origin, or a zero vector, is not on the left.
  static bool PointOnLeftSideOfVector(const glm::vec3& vector3, const glm::vec3& originPoint, const glm::vec3& point);
};

}  // namespace OrvModel
