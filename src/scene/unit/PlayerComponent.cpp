/*
 * Maps player ids to players and publishes the registry through Instance once the awake system has
 * run. Disposing it also disposes the players still registered, so one that should outlive it must
 * be removed first.
 */
#include "scene/unit/PlayerComponent.h"

#include "core/Exception.h"
#include "core/Log.h"

#include <string>

namespace OrvModel {

PlayerComponent* PlayerComponent::Instance = nullptr;

void PlayerComponentAwakeSystem::Awake(PlayerComponent* self) { PlayerComponent::Instance = self; }

void PlayerComponent::Add(Player* player) {
  if (player == nullptr) throw ArgumentException("PlayerComponent.Add: no player");
  // try_emplace leaves an existing entry untouched, so a duplicate id throws without replacing the
  // first player.
  if (!idPlayers.try_emplace(player->Id, Ref<Player>(player)).second) {
    throw ArgumentException("An item with the same key has already been added. Key: " + std::to_string(player->Id));
  }
}

Player* PlayerComponent::Get(int64_t id) const {
  auto it = idPlayers.find(id);
  return it == idPlayers.end() ? nullptr : it->second.get();
}

void PlayerComponent::Remove(int64_t id) { idPlayers.erase(id); }

std::vector<Player*> PlayerComponent::GetAll() const {
  std::vector<Player*> players;
  players.reserve(idPlayers.size());
  for (const auto& [id, player] : idPlayers) players.push_back(player.get());
  return players;
}

void PlayerComponent::Dispose() {
  if (IsDisposed()) return;
  Component::Dispose();
  // The map is emptied before the loop, so a player's disposal that calls Remove cannot disturb
  // the iteration.
  auto players = std::move(idPlayers);
  idPlayers.clear();
  for (auto& [id, player] : players) {
    try {
      player->Dispose();
    } catch (const std::exception& e) {
      // A failing player is logged and the remaining ones are still disposed.
      Log::Error(e);
    }
  }
  MyPlayer.reset();
  if (Instance == this) Instance = nullptr;
}

}  // namespace OrvModel
