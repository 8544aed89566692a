/*
 * Checks the conversions between enum members, their names, their numbers and their positions in
 * numeric order. The enums are described to Boost.Describe and shaped to hit edge cases: negative
 * and shared numbers, narrow and character underlying types, no members at all, and one enum left
 * undescribed.
 */
#include "core/EnumHelper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace OrvModel;

namespace {

// Declared out of numeric order, with a negative member and two members sharing a number.
enum class Level : int32_t { Mid = 5, Low = -2147483647 - 1, High = 40, Also40 = 40, Top = 41 };
BOOST_DESCRIBE_ENUM(Level, Mid, Low, High, Also40, Top)

// Starts above zero, so 0 names no member.
enum class Fruit : uint8_t { Apple = 1, Pear = 2, Plum = 255 };
BOOST_DESCRIBE_ENUM(Fruit, Apple, Pear, Plum)

enum class Letter : char { A = 'a', B = 'b' };
BOOST_DESCRIBE_ENUM(Letter, A, B)

enum Plain { PlainZero, PlainOne };
BOOST_DESCRIBE_ENUM(Plain, PlainZero, PlainOne)

enum class Bare { X = 3 };  // not described

enum class Empty {};
// With no members there is no valid position, so even 0 must give -1.
BOOST_DESCRIBE_ENUM(Empty)

}  // namespace

TEST(EnumHelperTest, EnumIndexIsThePositionInAscendingNumericOrder) {
  struct Case {
    // Wider than the enum's own type, so numbers outside its range can be tried. 2^32 + 40 would
    // narrow to 40 and wrongly give position 2.
    int64_t number;
    int index;
  };
  // Position 3 goes unused: the two members numbered 40 fill places 2 and 3 but share the lower
  // one, so Top lands on 4.
  const std::vector<Case> cases = {
      {-2147483647LL - 1, 0}, {5, 1}, {40, 2}, {41, 4},  // the two 40s both take position 2
      {0, -1}, {6, -1}, {42, -1}, {-2147483647LL - 2, -1}, {4294967336LL, -1},  // 2^32 + 40
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnumHelper::EnumIndex<Level>(c.number), c.index) << c.number;
  }
  EXPECT_EQ(EnumHelper::EnumIndex(Level::Low), 0);
  EXPECT_EQ(EnumHelper::EnumIndex(Level::Also40), 2);
  EXPECT_EQ(EnumHelper::EnumIndex(static_cast<Level>(7)), -1);

  EXPECT_EQ(EnumHelper::EnumIndex(Fruit::Plum), 2);
  EXPECT_EQ(EnumHelper::EnumIndex<Fruit>(-1), -1);  // not 255 after a narrowing conversion
  EXPECT_EQ(EnumHelper::EnumIndex<Fruit>(255u), 2);
  EXPECT_EQ(EnumHelper::EnumIndex(Letter::B), 1);
  EXPECT_EQ(EnumHelper::EnumIndex(PlainOne), 1);
  EXPECT_EQ(EnumHelper::EnumIndex<Empty>(0), -1);
}

TEST(EnumHelperTest, FromStringFindsAMemberByItsExactNameElseGivesZero) {
  EXPECT_EQ(EnumHelper::FromString<Fruit>("Pear"), Fruit::Pear);
  EXPECT_EQ(EnumHelper::FromString<Level>("Also40"), Level::Also40);
  EXPECT_EQ(EnumHelper::FromString<Plain>("PlainOne"), PlainOne);
  // Matching is by the whole, case-sensitive name: no trimming, no numeric text and no comma
  // lists.
  for (const std::string unknown : {"pear", "Banana", "", "2", " Pear", "Pear,Apple"}) {
    EXPECT_EQ(static_cast<int>(EnumHelper::FromString<Fruit>(unknown)), 0) << unknown;
  }

  // Starts at a value other than 0, so a failed lookup that overwrote it would show.
  Fruit kept = Fruit::Plum;
  EXPECT_FALSE(EnumHelper::TryFromString("Kiwi", kept));
  EXPECT_EQ(kept, Fruit::Plum);
  EXPECT_TRUE(EnumHelper::TryFromString("Apple", kept));
  EXPECT_EQ(kept, Fruit::Apple);
}

TEST(EnumHelperTest, ToStringGivesTheFirstNameOfTheNumberElseTheNumber) {
  EXPECT_EQ(EnumHelper::ToString(Level::Low), "Low");
  EXPECT_EQ(EnumHelper::ToString(Level::Also40), "High");  // same number: first declared name
  EXPECT_EQ(EnumHelper::ToString(static_cast<Level>(-7)), "-7");
  EXPECT_EQ(EnumHelper::ToString(static_cast<Fruit>(200)), "200");
  // The number is printed, not the character, even for an enum based on char.
  EXPECT_EQ(EnumHelper::ToString(static_cast<Letter>('c')), "99");
  EXPECT_EQ(EnumHelper::ToString(Bare::X), "3");
  EXPECT_EQ(EnumHelper::NameOf(Fruit::Plum), "Plum");
  // Unlike ToString, NameOf doesn't fall back to the number.
  EXPECT_TRUE(EnumHelper::NameOf(static_cast<Fruit>(0)).empty());
}
