#pragma once

#include "core/Component.h"
#include "core/Object.h"
#include "core/SystemKinds.h"
#include "scene/unit/Player.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <vector>

namespace OrvModel {

// The registry of players, on the root scene. Main thread only.
class PlayerComponent : public Component {
 public:
  // The live registry: set when it wakes, none after its disposal.
  static PlayerComponent* Instance;

  // Registers a player; ArgumentException naming the id when it is already registered.
  void Add(Player* player);
  // The player with that id, or null.
  Player* Get(int64_t id) const;
  // Unregisters only; the player stays alive.
  void Remove(int64_t id);
  int32_t Count() const { return static_cast<int32_t>(idPlayers.size()); }
  // Every registered player (in no particular order).
  std::vector<Player*> GetAll() const;

  // Disposes every registered player, empties the registry and clears Instance. Idempotent.
  void Dispose() override;

  // The local player, set by the gameplay module.
  WeakRef<Player> MyPlayer;
  boost::unordered_flat_map<int64_t, Ref<Player>> idPlayers;
};

// Sets PlayerComponent::Instance.
class PlayerComponentAwakeSystem : public AwakeSystem<PlayerComponent> {
 public:
  void Awake(PlayerComponent* self) override;
};

}  // namespace OrvModel
