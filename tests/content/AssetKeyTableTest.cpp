#include "content/AssetKeyTable.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace OrvModel;

namespace {

struct Lookup {
  std::string bundle;
  std::string asset;
  std::string stored;  // the key it must find, "" for none
};

// Every length from 1 to 40 bytes on each side crosses the short tails, the two-word names of up
// to 16 bytes and the longer ones read 16 bytes at a time.
TEST(AssetKeyTable, PartsFindTheLowerCaseKeyAtEveryLength) {
  AssetKeyTable<int> table;
  std::vector<Lookup> lookups;
  for (size_t b = 1; b <= 40; ++b) {
    for (size_t a = 1; a <= 40; ++a) {
      std::string bundle(b, 'q');
      std::string asset(a, 'z');
      bundle.front() = 'B';
      asset.back() = 'Z';
      std::string stored = std::string(b, 'q') + "/" + std::string(a, 'z');
      stored.front() = 'b';
      table.emplace(stored, static_cast<int>(table.size()));
      lookups.push_back({bundle, asset, stored});
    }
  }
  for (const auto& lookup : lookups) {
    auto it = table.find(AssetKeyParts{lookup.bundle, lookup.asset});
    ASSERT_NE(it, table.end()) << lookup.bundle << " " << lookup.asset;
    EXPECT_EQ(it->first, lookup.stored);
    EXPECT_EQ(AssetKeyHash{}(AssetKeyParts{lookup.bundle, lookup.asset}), AssetKeyHash{}(std::string_view(lookup.stored)));
    if (lookup.bundle.size() > FoldedName::MaxSize || lookup.asset.size() > FoldedName::MaxSize) continue;
    const FoldedAssetKey folded{AssetKeyHash::FoldName(lookup.bundle), AssetKeyHash::FoldName(lookup.asset)};
    auto byWords = table.find(folded);
    ASSERT_NE(byWords, table.end()) << lookup.bundle << " " << lookup.asset;
    EXPECT_EQ(byWords->first, lookup.stored);
  }
}

// Names of one length that differ in one byte, at each end and in the middle, are other keys
// in every form; the overlapping reads of short names must not hide the byte they read twice.
TEST(AssetKeyTable, ADifferenceInAnyByteIsAnotherKey) {
  for (size_t n = 1; n <= 20; ++n) {
    AssetKeyTable<int> table;
    const std::string name(n, 'm');
    table.emplace("b.bndl/" + name, 1);
    for (size_t at : {size_t{0}, n / 2, n - 1}) {
      std::string other = name;
      other[at] = 'N';  // folds to 'n', not 'm'
      EXPECT_EQ(table.find(AssetKeyParts{"b.bndl", other}), table.end()) << n << " " << at;
      if (n <= FoldedName::MaxSize) {
        const FoldedAssetKey folded{AssetKeyHash::FoldName("b.bndl"), AssetKeyHash::FoldName(other)};
        EXPECT_EQ(table.find(folded), table.end()) << n << " " << at;
      }
      other[at] = 'M';
      EXPECT_NE(table.find(AssetKeyParts{"B.bndl", other}), table.end()) << n << " " << at;
    }
  }
}

TEST(AssetKeyTable, OnlyAsciiCapitalsFoldAndThePartsMustMatchWhole) {
  AssetKeyTable<int> table;
  table.emplace("config.bndl/config", 1);
  table.emplace("ui/main.bndl/\xC3\x84rger", 2);  // "Ärger": bytes above 0x7F are kept as they are
  table.emplace("a.bndl/[x]", 3);

  const std::vector<Lookup> cases = {
      {"CONFIG.bndl", "Config", "config.bndl/config"},
      {"ui/MAIN.bndl", "\xC3\x84rger", "ui/main.bndl/\xC3\x84rger"},
      {"ui/main.bndl", "\xC3\xA4rger", ""},           // "ä" is another key, not a folded "Ä"
      {"A.bndl", "[X]", "a.bndl/[x]"},
      {"A.bndl", "{x}", ""},                          // '{' and '[' lie just past 'Z' and 'z'
      {"config.bndl", "confi", ""},
      {"config.bndl", "configs", ""},
      {"config.bndl/config", "", ""},
  };
  for (const auto& lookup : cases) {
    auto it = table.find(AssetKeyParts{lookup.bundle, lookup.asset});
    if (lookup.stored.empty()) {
      EXPECT_EQ(it, table.end()) << lookup.bundle << " " << lookup.asset;
    } else {
      ASSERT_NE(it, table.end()) << lookup.bundle << " " << lookup.asset;
      EXPECT_EQ(it->first, lookup.stored);
    }
  }
  EXPECT_EQ(table.count(std::string_view("config.bndl/config")), 1u);
  EXPECT_EQ(table.count(std::string_view("Config.bndl/config")), 0u) << "whole keys compare exactly";
}

}  // namespace

namespace {

// Bundle names compare exactly: a byte changed anywhere, letter case included, is another name,
// at every length across the short reads, the two-word names and the long ones.
TEST(NameTable, NamesCompareExactlyAtEveryLength) {
  boost::unordered_flat_map<std::string, int, NameHash, NameEqual> table;
  for (size_t n = 0; n <= 40; ++n) table.emplace(std::string(n, 'k'), static_cast<int>(n));
  for (size_t n = 0; n <= 40; ++n) {
    const std::string name(n, 'k');
    auto it = table.find(std::string_view(name));
    ASSERT_NE(it, table.end()) << n;
    EXPECT_EQ(it->second, static_cast<int>(n));
    for (size_t at = 0; at < n; ++at) {
      std::string other = name;
      other[at] = 'K';
      EXPECT_FALSE(NameEqual{}(name, other)) << n << " " << at;
      EXPECT_EQ(table.find(std::string_view(other)), table.end()) << n << " " << at;
    }
  }
}

}  // namespace
