#pragma once

#include <cstdint>

namespace OrvModel {

class Player;

// Creates players registered in the root scene's PlayerComponent.
class PlayerFactory {
 public:
  // A new player with that id; InvalidOperationException when the root scene has no
  // PlayerComponent, ArgumentException when the id is taken (nothing is left behind).
  static Player* Create(int64_t id);
};

}  // namespace OrvModel
