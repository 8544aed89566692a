/*
 * Pins down an ordered map from a key to a list of values, both in its entries and in its use of
 * memory. The first tests check lookups, removals and the answers of an empty map. The next ones
 * follow the lists that removed keys leave behind, through their capacity, PooledListCount and an
 * allocation counter. The last one applies random operations to the map and to a std::map of
 * vectors and compares the two.
 */
#include "core/MultiMap.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace OrvModel {
namespace {

using Map = MultiMap<int64_t, int64_t>;

std::vector<int64_t> KeysInOrder(const Map& map) {
  std::vector<int64_t> keys;
  for (const auto& entry : map.GetDictionary()) {
    keys.push_back(entry.first);
  }
  return keys;
}

TEST(MultiMapTest, KeepsKeysAscendingAndDropsAKeyWithItsLastValue) {
  Map map;
  map.Add(5, 1);
  map.Add(5, 2);
  map.Add(3, 9);

  // Key 3 was added last but sorts first: First and FirstKey go by the smallest key, not by the
  // oldest.
  EXPECT_EQ(map.FirstKey(), 3);
  EXPECT_EQ(map.First().first, 3);
  EXPECT_EQ(map.First().second, std::vector<int64_t>{9});
  // Count is the number of keys (3 and 5), TotalCount the number of values (9, 1 and 2).
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.TotalCount(), 3);
  EXPECT_EQ(map.GetAll(5), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(map.GetOne(5), 1);
  EXPECT_EQ(KeysInOrder(map), (std::vector<int64_t>{3, 5}));

  EXPECT_TRUE(map.Remove(3, 9));
  EXPECT_FALSE(map.ContainsKey(3));
  EXPECT_EQ(map[3], nullptr);
  EXPECT_EQ(map.FirstKey(), 5);
  EXPECT_EQ(map.Count(), 1);
}

TEST(MultiMapTest, RemoveOfOneValue) {
  struct Case {
    const char* name;
    int64_t key;
    int64_t value;
    bool removed;
    std::vector<int64_t> left;  // values of key 1 afterwards
  };
  const Case cases[] = {
      {"absent key", 2, 7, false, {7, 8, 7}},
      {"absent value", 1, 9, false, {7, 8, 7}},
      {"repeated value loses its first occurrence only", 1, 7, true, {8, 7}},
      {"single value", 1, 8, true, {7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map map;
    map.Add(1, 7);
    map.Add(1, 8);
    map.Add(1, 7);
    EXPECT_EQ(map.Remove(c.key, c.value), c.removed);
    EXPECT_EQ(map.GetAll(1), c.left);
    EXPECT_TRUE(map.ContainsKey(1));
  }

  // Two equal values take two removals: the first leaves {7}, the second empties the list and
  // drops the key, so the third finds nothing.
  Map map;
  map.Add(1, 7);
  map.Add(1, 7);
  EXPECT_TRUE(map.Remove(1, 7));
  EXPECT_TRUE(map.Remove(1, 7));
  EXPECT_FALSE(map.ContainsKey(1));
  EXPECT_FALSE(map.Remove(1, 7));
}

TEST(MultiMapTest, EmptyMapAnswersWithoutEntries) {
  Map map;
  EXPECT_THROW(map.First(), InvalidOperationException);
  EXPECT_THROW(map.FirstKey(), InvalidOperationException);
  EXPECT_EQ(map[4], nullptr);
  EXPECT_TRUE(map.GetAll(4).empty());
  // An absent key reads as 0 here, just as a stored 0 would; Contains tells the two apart.
  EXPECT_EQ(map.GetOne(4), 0);
  EXPECT_FALSE(map.Contains(4, 0));
  EXPECT_FALSE(map.Remove(4));
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.TotalCount(), 0);

  // An emptied map must give the same answers as a new one.
  map.Add(4, 1);
  EXPECT_TRUE(map.Remove(4));
  EXPECT_FALSE(map.Remove(4));
  EXPECT_THROW(map.FirstKey(), InvalidOperationException);
}

TEST(MultiMapTest, IndexerGivesTheLiveListAndGetAllACopy) {
  Map map;
  map.Add(1, 10);
  std::vector<int64_t>* live = map[1];
  ASSERT_NE(live, nullptr);
  std::vector<int64_t> copy = map.GetAll(1);

  map.Add(1, 11);
  map.Add(0, 5);  // another key does not move the list
  // The pointer taken earlier is still the list of key 1 and sees the added 11, while the copy
  // stays at {10}.
  EXPECT_EQ(map[1], live);
  EXPECT_EQ(*live, (std::vector<int64_t>{10, 11}));
  EXPECT_EQ(copy, std::vector<int64_t>{10});
  EXPECT_TRUE(map.Contains(1, 11));
  EXPECT_FALSE(map.Contains(0, 11));

  const Map& view = map;
  EXPECT_EQ(view[1], live);
}

TEST(MultiMapTest, RecycledListComesBackEmptyWithItsCapacity) {
  Map map;
  for (int64_t v = 0; v < 50; ++v) {
    map.Add(1, v);
  }
  // Fifty values have grown this buffer far beyond what the single value of key 2 needs, so an
  // equal capacity later shows that the list was reused.
  const std::size_t capacity = map[1]->capacity();
  EXPECT_TRUE(map.Remove(1));
  EXPECT_EQ(map.PooledListCount(), 1u);

  map.Add(2, 7);
  EXPECT_EQ(map.PooledListCount(), 0u);
  EXPECT_EQ(*map[2], std::vector<int64_t>{7});
  EXPECT_EQ(map[2]->capacity(), capacity);
}

TEST(MultiMapTest, PoolHandsOutTheOldestListFirst) {
  Map map;
  map.Add(1, 0);
  // The reserved sizes mark the two lists, so that they can be recognised after they have gone
  // through the pool.
  map[1]->reserve(16);
  map.Add(2, 0);
  map[2]->reserve(64);
  map.Remove(1);
  // This removes the last value and the line before it a whole key; both ways must hand the list
  // to the pool.
  map.Remove(2, 0);

  map.Add(3, 0);
  map.Add(4, 0);
  // Key 3 gets the list of key 1 and key 4 that of key 2. The upper bound proves the order: a pool
  // that gave out its newest list first would give key 3 the one with room for 64.
  EXPECT_GE(map[3]->capacity(), 16u);
  EXPECT_LT(map[3]->capacity(), 64u);
  EXPECT_GE(map[4]->capacity(), 64u);
}

TEST(MultiMapTest, PoolKeepsAtMost101Lists) {
  Map map;
  for (int64_t key = 0; key < 102; ++key) {
    map.Add(key, key);
  }
  for (int64_t key = 0; key < 102; ++key) {
    map.Remove(key);
    // After the removal of key k the pool holds k + 1 lists up to its limit: 1 after key 0, 101
    // after key 100 and still 101 after key 101.
    EXPECT_EQ(map.PooledListCount(), static_cast<std::size_t>(std::min<int64_t>(key + 1, 101)));
  }

  // The first 101 of these keys use up the pool, so it is empty before Clear. Clear then gives up
  // 300 lists, of which the pool keeps 101.
  for (int64_t key = 0; key < 300; ++key) {
    map.Add(key, key);
  }
  EXPECT_EQ(map.PooledListCount(), 0u);
  map.Clear();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.PooledListCount(), 101u);
}

// Past the pool's 101 lists, an emptied list still lends its buffer to a later new key, so a
// table whose keys come and go by the thousand does not allocate a list per key.
TEST(MultiMapTest, ListsEmptiedWhileThePoolIsFullLendTheirBuffersToNewKeys) {
  Map map;
  for (int64_t key = 0; key < 300; ++key) {
    for (int64_t v = 0; v < 40; ++v) map.Add(key, v);
  }
  map.Clear();
  EXPECT_EQ(map.PooledListCount(), 101u);

  // Created after the first fill, which pays for growing 300 lists to 40 values. In the second
  // fill even one list without a kept buffer would have to allocate and so fail the test.
  OrvTest::AllocationCounter counter;
  for (int64_t key = 0; key < 300; ++key) {
    for (int64_t v = 0; v < 40; ++v) map.Add(key, v);
  }
  EXPECT_EQ(counter.Count(), 0) << "every list came from the pool or a kept buffer (tree nodes are recycled too)";
  EXPECT_EQ(map.PooledListCount(), 0u);
  EXPECT_EQ(map.TotalCount(), 300 * 40);
  EXPECT_EQ(map.GetAll(299).size(), 40u);
}

// Adds that land next to the last one, at the end, at the front or anywhere, mixed with every
// kind of removal, a copy and a move, keep exactly the entries of a plain ordered map of lists.
TEST(MultiMapTest, AddsInAnyOrderMixedWithRemovalsMatchAPlainOrderedMap) {
  // The fixed seed repeats the same sequence in each run, so a failing step can be reproduced.
  std::mt19937_64 random(7);
  Map map;
  std::map<int64_t, std::vector<int64_t>> expected;
  auto check = [&](const Map& actual) {
    // Both sides are walked in step, so the sizes must match first or the model's iterator could
    // run past its end. A failed ASSERT leaves only this lambda, not the test that calls it.
    ASSERT_EQ(actual.GetDictionary().size(), expected.size());
    auto it = expected.begin();
    for (const auto& [key, values] : actual.GetDictionary()) {
      ASSERT_EQ(key, it->first);
      ASSERT_EQ(values, it->second);
      ++it;
    }
  };
  int64_t next = 0;
  for (int step = 0; step < 20'000; ++step) {
    // A fresh value for each step, so that no two entries can be mistaken for each other when
    // lists are compared.
    const int64_t value = ++next;
    // Of the ten picks, 0 to 2 add at or just past the largest key, 3 and 4 at or just before the
    // smallest, 5 to 7 anywhere from 0 to 199; 8 removes one value and 9 a whole key. While the
    // model is empty, 8 and 9 fall through and add to key 0.
    const auto pick = random() % 10;
    int64_t key = 0;
    if (pick < 3) {
      key = expected.empty() ? 0 : expected.rbegin()->first + static_cast<int64_t>(random() % 3);  // at or past the end
    } else if (pick < 5) {
      key = expected.empty() ? 0 : expected.begin()->first - static_cast<int64_t>(random() % 2);  // at the front
    } else if (pick < 8) {
      key = static_cast<int64_t>(random() % 200);  // anywhere
    } else if (pick == 8 && !expected.empty()) {
      auto it = expected.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(random() % expected.size()));
      const int64_t removed = it->second.front();
      ASSERT_TRUE(map.Remove(it->first, removed));
      it->second.erase(it->second.begin());
      if (it->second.empty()) expected.erase(it);
      continue;
    } else if (!expected.empty()) {
      ASSERT_TRUE(map.Remove(expected.begin()->first));
      expected.erase(expected.begin());
      continue;
    }
    map.Add(key, value);
    expected[key].push_back(value);
    // Due at steps 4999, 9999, 14999 and 19999, and only if that step added something, since the
    // removing branches continue before they get here.
    if (step % 5'000 == 4'999) {
      Map copy(map);
      check(copy);
      copy.Add(-1'000, 1);  // the copy's own entries, not the source's
      Map moved(std::move(copy));
      moved.Add(-1'001, 2);
      EXPECT_EQ(moved.FirstKey(), -1'001);
      check(map);
    }
  }
  check(map);
  auto first = map.GetDictionary().begin();
  map.Remove(first);
  expected.erase(expected.begin());
  map.Add(1'000'000, 1);
  expected[1'000'000].push_back(1);
  check(map);
  map.Clear();
  map.Add(3, 1);
  map.Add(3, 2);
  EXPECT_EQ(KeysInOrder(map), std::vector<int64_t>{3});
  EXPECT_EQ(map.TotalCount(), 2);
}

}  // namespace
}  // namespace OrvModel
