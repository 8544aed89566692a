/*
 * Checks a dictionary that also remembers the order in which its keys came in, so that the oldest
 * entry can be read and dropped. The tests mix Enqueue, Remove and Dequeue and then read the first
 * entry and the count, since lookup and order must still agree after each change. Duplicate keys
 * and reads of absent entries must throw.
 */
#include "core/QueueDictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <typeindex>

namespace OrvModel {
namespace {

using Cache = QueueDictionary<std::string, int>;

TEST(QueueDictionaryTest, RemovingTheOldestKeyMakesTheNextOneFirst) {
  Cache cache;
  cache.Enqueue("a", 1);
  cache.Enqueue("b", 2);
  EXPECT_TRUE(cache.Remove("a"));
  EXPECT_FALSE(cache.ContainsKey("a"));
  EXPECT_EQ(cache.FirstKey(), "b");
  EXPECT_EQ(cache.FirstValue(), 2);
  EXPECT_EQ(cache.Count(), 1);

  cache.Dequeue();
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_FALSE(cache.ContainsKey("b"));
}

TEST(QueueDictionaryTest, DequeueDropsEntriesInInsertionOrder) {
  Cache cache;
  cache.Enqueue("c", 3);
  cache.Enqueue("a", 1);
  cache.Enqueue("b", 2);
  EXPECT_TRUE(cache.Remove("a"));  // from the middle
  EXPECT_FALSE(cache.Remove("a"));

  // A write through the indexer changes the value in place: b stays behind c and does not move to
  // the end.
  cache["b"] = 20;
  EXPECT_EQ(cache.FirstKey(), "c");
  cache.Dequeue();
  EXPECT_EQ(cache.FirstKey(), "b");
  EXPECT_EQ(cache.FirstValue(), 20);

  cache.Enqueue("a", 1);  // a removed key may come back, at the end
  // Drops b, so the first key is now a, which was queued again behind it.
  cache.Dequeue();
  EXPECT_EQ(cache.FirstKey(), "a");

  cache.Clear();
  EXPECT_EQ(cache.Count(), 0);
  cache.Enqueue("a", 5);
  EXPECT_EQ(cache.FirstValue(), 5);
}

TEST(QueueDictionaryTest, DuplicateKeyIsRefusedBeforeAnythingChanges) {
  Cache cache;
  cache.Enqueue("ui.bndl", 1);
  cache.Enqueue("cat.bndl", 2);
  try {
    cache.Enqueue("ui.bndl", 3);
    FAIL() << "a duplicate key was accepted";
  } catch (const ArgumentException& e) {
    EXPECT_EQ(e.Message(), "An item with the same key has already been added. Key: ui.bndl");
  }
  EXPECT_EQ(cache.Count(), 2);
  EXPECT_EQ(cache["ui.bndl"], 1);
  cache.Dequeue();
  cache.Dequeue();
  EXPECT_EQ(cache.Count(), 0);  // the refused key was not queued a second time

  // std::type_index has no stream output or other ready conversion to text, so the message has to
  // do without its key part.
  QueueDictionary<std::type_index, int> unprintable;
  unprintable.Enqueue(typeid(int), 1);
  try {
    unprintable.Enqueue(typeid(int), 2);
    FAIL() << "a duplicate key was accepted";
  } catch (const ArgumentException& e) {
    EXPECT_EQ(e.Message(), "An item with the same key has already been added.");
  }
}

TEST(QueueDictionaryTest, EmptyOrAbsentReadsAreErrors) {
  Cache cache;
  EXPECT_THROW(cache.FirstKey(), InvalidOperationException);
  EXPECT_THROW(cache.FirstValue(), InvalidOperationException);
  EXPECT_THROW(cache["missing"], KeyNotFoundException);
  // Neither indexer inserts a missing key, as the one of std::map would; the const and the mutable
  // form both throw.
  const Cache& view = cache;
  EXPECT_THROW(view["missing"], KeyNotFoundException);
  EXPECT_THROW(view.FirstValue(), InvalidOperationException);
  cache.Dequeue();  // nothing to drop
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_FALSE(cache.Remove("missing"));
}

}  // namespace
}  // namespace OrvModel
