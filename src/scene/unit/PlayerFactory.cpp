/*
 * Creates a player under a given id and enters it in the root scene's PlayerComponent, which must
 * already exist.
 */
#include "scene/unit/PlayerFactory.h"

#include "core/ComponentFactory.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "scene/unit/Player.h"
#include "scene/unit/PlayerComponent.h"

#include <string>

namespace OrvModel {

Player* PlayerFactory::Create(int64_t id) {
  auto* players = Game::Scene()->GetComponent<PlayerComponent>();
  if (players == nullptr) throw InvalidOperationException("the root scene has no PlayerComponent");
  // Checked before creation, although Add refuses duplicates too, so that a taken id does not
  // leave an unregistered player behind.
  if (players->Get(id) != nullptr) {
    throw ArgumentException("An item with the same key has already been added. Key: " + std::to_string(id));
  }
  Player* player = ComponentFactory::CreateWithId<Player>(id);
  players->Add(player);
  return player;
}

}  // namespace OrvModel
