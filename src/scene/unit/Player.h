#pragma once

#include "core/Entity.h"

#include <cstdint>

namespace OrvModel {

// A player of the game: a framework entity with the id of its unit. Main thread only.
class Player : public Entity {
 public:
  // Id of the player's unit (0 when none).
  int64_t UnitId = 0;

  // The entity disposal; a recycled player starts without a unit. Idempotent.
  void Dispose() override {
    if (IsDisposed()) return;
    Entity::Dispose();
    UnitId = 0;
  }
};

}  // namespace OrvModel
