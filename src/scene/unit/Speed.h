#pragma once

#include "core/IdGenerater.h"

#include <glm/glm.hpp>

#include <cstdint>

namespace OrvModel {

// One speed record of a moving unit: an id and a velocity in units per second.
struct Speed {
  // A record with a fresh id from IdGenerater.
  explicit Speed(const glm::vec3& value) : Id(IdGenerater::GenerateId()), Value(value) {}
  Speed(int64_t id, const glm::vec3& value) : Id(id), Value(value) {}

  int64_t Id;
  glm::vec3 Value;
};

}  // namespace OrvModel
