#include "scene/unit/PositionHelper.h"

#include "scene/unit/Unit.h"

#include <algorithm>
#include <cmath>

namespace OrvModel {

namespace {

constexpr glm::vec3 kUp(0.0f, 1.0f, 0.0f);

glm::vec2 NormalizedOrZero(const glm::vec2& v) {
  const float length = glm::length(v);
  return length > 0.0f ? v / length : glm::vec2(0.0f);
}

}  // namespace

bool PositionHelper::Equal(const glm::vec3& a, const glm::vec3& b) {
  const glm::vec3 d = a - b;
  return glm::dot(d, d) < kEqualitySquared;
}

glm::quat PositionHelper::GetVector3ToQuaternion(const glm::vec3& source, const glm::vec3& dire) {
  if (Equal(source, dire)) return {0.0f, 0.0f, 0.0f, 0.0f};
  const glm::vec3 forward = glm::normalize(dire - source);
  const glm::vec3 side = glm::cross(kUp, forward);
  if (glm::dot(side, side) < 1e-12f) {
    // Straight up or down: no side axis from the world up; tilt +z about the x axis instead.
    return glm::angleAxis(glm::radians(forward.y > 0.0f ? -90.0f : 90.0f), glm::vec3(1.0f, 0.0f, 0.0f));
  }
  // Columns: the object's x, y and z axes in world space.
  const glm::vec3 right = glm::normalize(side);
  const glm::vec3 up = glm::cross(forward, right);
  return glm::normalize(glm::quat_cast(glm::mat3(right, up, forward)));
}

glm::quat PositionHelper::GetAngleToQuaternion(float angle) {
  return glm::angleAxis(glm::radians(-angle), kUp) * glm::angleAxis(glm::radians(90.0f), kUp);
}

glm::quat PositionHelper::AngleToQuaternion(int32_t angle) { return GetAngleToQuaternion(static_cast<float>(angle)); }

float PositionHelper::Distance2D(const Unit& u1, const Unit& u2) { return Distance2D(u1.Position(), u2.Position()); }

float PositionHelper::Distance2D(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

float PositionHelper::Vector3ToAngle360(const glm::vec3& from, const glm::vec3& to) {
  const float denominator = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  float angle = 0.0f;
  if (denominator >= 1e-15f) {
    const float cosine = std::clamp(glm::dot(from, to) / denominator, -1.0f, 1.0f);
    angle = glm::degrees(std::acos(cosine));
  }
  return glm::cross(from, to).y > 0.0f ? angle : 360.0f - angle;
}

float PositionHelper::DistanceOfPointToVector(const glm::vec3& startPoint, const glm::vec3& endPoint,
                                              const glm::vec3& point) {
  const glm::vec2 a = IgnoreYAxis(startPoint);
  const glm::vec2 b = IgnoreYAxis(endPoint);
  const glm::vec2 p = IgnoreYAxis(point);
  const float base = glm::length(b - a);
  if (base == 0.0f) return glm::length(p - a);
  return std::abs((b.y - a.y) * p.x + (a.x - b.x) * p.y + (a.y * b.x - a.x * b.y)) / base;
}

float PositionHelper::GGTheorem(float x, float y) { return std::sqrt(x * x + y * y); }

bool PositionHelper::RayCastSphere(const Engine::Ray& ray, const glm::vec3& center, float redius, float& dist) {
  dist = 0.0f;
  const float directionLength = glm::length(ray.direction);
  if (directionLength == 0.0f) return false;
  const glm::vec3 toCenter = center - ray.origin;
  const float d = glm::length(glm::cross(toCenter, ray.direction)) / directionLength;
  if (!(redius > d)) return false;
  // Along the ray: the foot of the perpendicular from the centre, and half the chord.
  const float along = glm::dot(toCenter, ray.direction) / directionLength;
  const float halfChord = std::sqrt(redius * redius - d * d);
  if (along + halfChord < 0.0f) return false;
  dist = std::max(0.0f, along - halfChord);
  return true;
}

bool PositionHelper::PointOnLeftSideOfVector(const glm::vec3& vector3, const glm::vec3& originPoint,
                                             const glm::vec3& point) {
  const glm::vec2 v = IgnoreYAxis(vector3);
  const glm::vec2 o = IgnoreYAxis(originPoint);
  const glm::vec2 direction = NormalizedOrZero(IgnoreYAxis(point) - o);
  // (o.x, -o.x * v.x / v.y) is (v.y, -v.x) scaled by o.x / v.y: normalising keeps only the sign
  // of that factor, computed here without the division that overflows for a tiny v.y.
  glm::vec2 normal = NormalizedOrZero(glm::vec2(v.y, -v.x));
  if (v.y != 0.0f && o.x != 0.0f && (o.x > 0.0f) != (v.y > 0.0f)) normal = -normal;
  return glm::dot(normal, direction) < 0.0f;
}

}  // namespace OrvModel
