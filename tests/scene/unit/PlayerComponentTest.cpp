/*
 * Checks how players are registered with the scene's PlayerComponent and who disposes them. The
 * factory both creates a player and registers it under its id, so the component has to be on the
 * scene first. Removing by id only drops the entry; removing the component disposes the players
 * still in it.
 */
#include "scene/unit/PlayerComponent.h"

#include "core/Exception.h"
#include "core/Scene.h"
#include "scene/SceneFixture.h"
#include "scene/unit/PlayerFactory.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace OrvModel;

namespace {

using PlayerComponentTest = OrvTest::SceneFixture;

TEST_F(PlayerComponentTest, TheFactoryRegistersPlayersAndTheRegistryDisposesThem) {
  EXPECT_THROW(PlayerFactory::Create(1), InvalidOperationException) << "no PlayerComponent yet";
  auto* players = Game::Scene()->AddComponent<PlayerComponent>();
  ASSERT_EQ(PlayerComponent::Instance, players);

  Player* a = PlayerFactory::Create(10);
  Player* b = PlayerFactory::Create(20);
  a->UnitId = 7;
  players->MyPlayer = a;
  EXPECT_EQ(a->Id, 10);
  EXPECT_EQ(players->Get(10), a);
  EXPECT_EQ(players->Get(30), nullptr);
  EXPECT_EQ(players->Count(), 2);
  auto all = players->GetAll();
  // Sorted by id, so the check doesn't depend on the order GetAll returns.
  std::sort(all.begin(), all.end(), [](Player* x, Player* y) { return x->Id < y->Id; });
  EXPECT_EQ(all, (std::vector<Player*>{a, b}));

  EXPECT_THROW(PlayerFactory::Create(10), ArgumentException);
  EXPECT_THROW(players->Add(a), ArgumentException);
  EXPECT_EQ(players->Count(), 2);

  players->Remove(20);  // unregister only
  EXPECT_FALSE(b->IsDisposed());
  EXPECT_EQ(players->Count(), 1);

  Game::Scene()->RemoveComponent<PlayerComponent>();
  EXPECT_TRUE(a->IsDisposed());
  EXPECT_EQ(a->UnitId, 0);
  EXPECT_EQ(PlayerComponent::Instance, nullptr);
  EXPECT_FALSE(b->IsDisposed());
  // Once unregistered, b is no longer the component's to dispose, so the test does it.
  b->Dispose();
}

}  // namespace
