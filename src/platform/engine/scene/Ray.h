#pragma once

#include <glm/glm.hpp>

namespace Engine {

// A half-line: a start point and a direction (normalised when built through the constructor;
// a zero direction stays zero).
struct Ray {
  Ray() = default;
  Ray(const glm::vec3& origin, const glm::vec3& direction)
      : origin(origin), direction(glm::dot(direction, direction) > 0.0f ? glm::normalize(direction) : direction) {}

  // The point `distance` along the ray.
  glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }

  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};
};

}  // namespace Engine
