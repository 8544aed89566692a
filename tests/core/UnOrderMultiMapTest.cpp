/*
 * Exercises a map that keeps a list of values per key, in add order and with duplicates. A key
 * lives only as long as its list has values. Emptied lists go to a bounded pool from which later
 * keys draw, so the last two tests look at capacity and PooledListCount as well as contents.
 */
#include "core/UnOrderMultiMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeindex>
#include <vector>

namespace OrvModel {
namespace {

struct Player {};
struct Monster {};
struct Door {};

// Keyed by type, as the event system's registries are.
using Registry = UnOrderMultiMap<std::type_index, std::string>;

TEST(UnOrderMultiMapTest, ListsValuesPerTypeInAddOrder) {
  Registry map;
  map.Add(typeid(Player), "awake");
  map.Add(typeid(Player), "update");
  map.Add(typeid(Monster), "awake");
  map.Add(typeid(Player), "awake");

  // Counts keys, not values: four Adds under two types give 2.
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.GetAll(typeid(Player)), (std::vector<std::string>{"awake", "update", "awake"}));
  EXPECT_EQ(map.GetOne(typeid(Monster)), "awake");
  EXPECT_TRUE(map.Contains(typeid(Player), "update"));
  EXPECT_FALSE(map.Contains(typeid(Monster), "update"));
  EXPECT_TRUE(map.ContainsKey(typeid(Monster)));
  EXPECT_FALSE(map.ContainsKey(typeid(Door)));

  const Registry& view = map;
  ASSERT_NE(view[typeid(Player)], nullptr);
  EXPECT_EQ(view[typeid(Player)]->size(), 3u);
  EXPECT_EQ(map[typeid(Door)], nullptr);
  EXPECT_EQ(map.GetOne(typeid(Door)), "");
  EXPECT_TRUE(map.GetAll(typeid(Door)).empty());

  std::size_t seen = 0;
  for (const auto& entry : map.GetDictionary()) {
    seen += entry.second.size();
  }
  EXPECT_EQ(seen, 4u);
}

TEST(UnOrderMultiMapTest, RemovingTheLastValueRemovesTheKey) {
  Registry map;
  map.Add(typeid(Player), "a");
  map.Add(typeid(Player), "a");

  EXPECT_FALSE(map.Remove(typeid(Door), "a"));
  EXPECT_FALSE(map.Remove(typeid(Player), "b"));
  // One call takes out one of the two equal values, so the key survives until the next call.
  EXPECT_TRUE(map.Remove(typeid(Player), "a"));
  EXPECT_TRUE(map.ContainsKey(typeid(Player)));
  EXPECT_TRUE(map.Remove(typeid(Player), "a"));
  EXPECT_FALSE(map.ContainsKey(typeid(Player)));
  EXPECT_EQ(map.Count(), 0);

  map.Add(typeid(Monster), "x");
  // Without a value, Remove drops the whole key.
  EXPECT_TRUE(map.Remove(typeid(Monster)));
  EXPECT_FALSE(map.Remove(typeid(Monster)));
}

TEST(UnOrderMultiMapTest, FirstIsAnEntryOrAnErrorWhenEmpty) {
  Registry map;
  EXPECT_THROW(map.First(), InvalidOperationException);

  map.Add(typeid(Player), "a");
  map.Add(typeid(Monster), "b");
  auto& first = map.First();
  // Either key may come first; the map promises no order.
  EXPECT_TRUE(first.first == typeid(Player) || first.first == typeid(Monster));
  // operator[] points at the stored list itself, not at a copy.
  EXPECT_EQ(&first.second, map[first.first]);

  map.Clear();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_THROW(map.First(), InvalidOperationException);
}

TEST(UnOrderMultiMapTest, RecycledListComesBackEmptyForAnotherKey) {
  Registry map;
  for (int i = 0; i < 20; ++i) {
    map.Add(typeid(Player), std::to_string(i));
  }
  const std::size_t capacity = map[typeid(Player)]->capacity();
  map.Clear();

  map.Add(typeid(Door), "open");
  EXPECT_EQ(*map[typeid(Door)], std::vector<std::string>{"open"});
  // Twenty values grew the list well beyond what one value needs, so an equal capacity shows that
  // the old list was reused.
  EXPECT_EQ(map[typeid(Door)]->capacity(), capacity);
}

TEST(UnOrderMultiMapTest, PoolKeepsAtMost101Lists) {
  UnOrderMultiMap<int, int> map;
  for (int key = 0; key < 102; ++key) {
    map.Add(key, key);
  }
  // Each key holds one value, so each Remove frees one list: key 0 makes the pool 1, key 100 makes
  // it 101, and key 101 leaves it there.
  for (int key = 0; key < 102; ++key) {
    map.Remove(key, key);
    EXPECT_EQ(map.PooledListCount(), static_cast<std::size_t>(std::min(key + 1, 101)));
  }
  for (int key = 0; key < 200; ++key) {
    map.Add(key, key);
  }
  map.Clear();
  EXPECT_EQ(map.PooledListCount(), 101u);
}

}  // namespace
}  // namespace OrvModel
