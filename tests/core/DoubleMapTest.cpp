/*
 * Exercises a map that can be searched from either side, with each key and each value held at most
 * once. Adding a pair whose key or value is taken changes nothing, and removal by one side frees
 * the other too. Lookups of absent entries return a default value instead of failing, so the
 * Contains methods are what tells absent from stored. Null handles are never stored.
 */
#include "core/DoubleMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace OrvModel {
namespace {

TEST(DoubleMapTest, KeepsOnlyTheFirstPairForAKeyOrAValue) {
  DoubleMap<uint16_t, std::string> map;
  map.Add(1, "A");
  map.Add(2, "A");  // value taken
  map.Add(1, "B");  // key taken

  EXPECT_EQ(map.GetKeyByValue("A"), 1);
  EXPECT_EQ(map.GetValueByKey(1), "A");
  EXPECT_EQ(map.GetValueByKey(2), "");
  // 0 is the default for a missing key and could equally be a stored key.
  EXPECT_EQ(map.GetKeyByValue("B"), 0);
  EXPECT_FALSE(map.ContainsKey(2));
  EXPECT_FALSE(map.ContainsValue("B"));
  EXPECT_EQ(map.Keys(), std::vector<uint16_t>{1});
  EXPECT_EQ(map.Values(), std::vector<std::string>{"A"});
}

TEST(DoubleMapTest, ContainsChecksKeyAndValueSeparately) {
  DoubleMap<int, std::string> map(8);
  map.Add(1, "A");
  map.Add(2, "B");
  // True although 1 is paired with "A": both sides are present, but they need not belong to the
  // same pair.
  EXPECT_TRUE(map.Contains(1, "B"));
  EXPECT_TRUE(map.Contains(1, "A"));
  EXPECT_FALSE(map.Contains(3, "A"));
  EXPECT_FALSE(map.Contains(1, "C"));
}

TEST(DoubleMapTest, RemovesPairsFromBothDirections) {
  DoubleMap<int, std::string> map;
  map.Add(1, "A");
  map.Add(2, "B");

  map.RemoveByKey(1);
  EXPECT_FALSE(map.ContainsKey(1));
  EXPECT_FALSE(map.ContainsValue("A"));
  map.RemoveByValue("B");
  EXPECT_FALSE(map.ContainsKey(2));
  EXPECT_FALSE(map.ContainsValue("B"));

  map.RemoveByKey(7);      // absent: nothing happens
  map.RemoveByValue("Z");
  map.Add(1, "B");         // both sides are free again
  EXPECT_EQ(map.GetValueByKey(1), "B");

  map.Clear();
  EXPECT_TRUE(map.Keys().empty());
  EXPECT_TRUE(map.Values().empty());
}

TEST(DoubleMapTest, EmptyStringIsAValidKey) {
  DoubleMap<std::string, int> map;
  map.Add("", 5);
  EXPECT_TRUE(map.ContainsKey(""));
  EXPECT_EQ(map.GetValueByKey(""), 5);
  // A genuine hit, though it looks the same as the default returned for a missing value.
  EXPECT_EQ(map.GetKeyByValue(5), "");
}

struct MessageType {
  int id;
};

TEST(DoubleMapTest, NullPointersAreIgnoredOnBothSides) {
  MessageType ping{1};
  DoubleMap<uint16_t, const MessageType*> byOpcode;
  // The whole pair is dropped, so key 10 stays free and the next Add with it succeeds.
  byOpcode.Add(10, nullptr);
  EXPECT_FALSE(byOpcode.ContainsKey(10));
  byOpcode.Add(10, &ping);
  EXPECT_EQ(byOpcode.GetValueByKey(10), &ping);
  EXPECT_EQ(byOpcode.GetKeyByValue(nullptr), 0);
  EXPECT_FALSE(byOpcode.ContainsValue(nullptr));
  byOpcode.RemoveByValue(nullptr);
  EXPECT_TRUE(byOpcode.ContainsKey(10));

  DoubleMap<std::shared_ptr<MessageType>, int> byType;
  byType.Add(nullptr, 3);
  EXPECT_FALSE(byType.ContainsValue(3));
  EXPECT_EQ(byType.GetValueByKey(nullptr), 0);
  auto pong = std::make_shared<MessageType>(MessageType{2});
  byType.Add(pong, 3);
  EXPECT_EQ(byType.GetKeyByValue(3), pong);
}

// Pointee for boost::intrusive_ptr, which finds the two functions below through argument-dependent
// lookup.
struct Counted {
  int refs = 0;
};
void intrusive_ptr_add_ref(Counted* c) { ++c->refs; }
// Does not delete at zero, because the test keeps its Counted on the stack.
void intrusive_ptr_release(Counted* c) { --c->refs; }

// Emptiness concerns the handle, not what it points to: a shared_ptr to 0 is not empty, and
// neither are a plain 0 or an empty string.
TEST(DoubleMapTest, OnlyNullHandlesAreEmpty) {
  Counted counted;
  int number = 0;
  EXPECT_TRUE(IsEmptyValue(static_cast<int*>(nullptr)));
  EXPECT_FALSE(IsEmptyValue(&number));
  EXPECT_TRUE(IsEmptyValue(std::shared_ptr<int>()));
  EXPECT_FALSE(IsEmptyValue(std::make_shared<int>(0)));
  EXPECT_TRUE(IsEmptyValue(boost::intrusive_ptr<Counted>()));
  EXPECT_FALSE(IsEmptyValue(boost::intrusive_ptr<Counted>(&counted)));
  EXPECT_TRUE(IsEmptyValue(std::function<void()>()));
  EXPECT_FALSE(IsEmptyValue(std::function<void()>([] {})));
  EXPECT_FALSE(IsEmptyValue(0));
  EXPECT_FALSE(IsEmptyValue(std::string()));
}

TEST(DoubleMapTest, ForEachVisitsEveryPairAndRefusesChanges) {
  DoubleMap<int, std::string> map;
  map.Add(1, "A");
  map.Add(2, "B");
  map.Add(3, "C");

  std::vector<std::pair<int, std::string>> seen;
  map.ForEach([&](const int& k, const std::string& v) { seen.emplace_back(k, v); });
  // Sorted first so that the check does not depend on the order of the visits.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{1, "A"}, {2, "B"}, {3, "C"}}));

  map.ForEach(nullptr);  // an empty action does nothing

  // The callback removes the pair it was given. That one removal takes effect before the exception
  // ends the loop, so two of the three pairs are left.
  EXPECT_THROW(map.ForEach([&](const int& k, const std::string&) { map.RemoveByKey(k); }),
               InvalidOperationException);
  EXPECT_EQ(map.Keys().size(), 2u);
}

}  // namespace
}  // namespace OrvModel
