/*
 * Pins the JSON form of the saved game records and their enumerations. A filled record is written,
 * compared with the exact text and read back, with Boost.Describe supplying the members so that a
 * newly described field takes part without a change to the helpers. Separate tests fix the
 * defaults, the enumeration numbers and names, flag combinations and the failure on an unknown
 * name.
 */
#include "config/GameData.h"

#include "core/JsonHelper.h"

#include <gtest/gtest.h>

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

using OrvModel::JsonHelper;
using namespace OrvHotfix;

namespace {

// Field-by-field equality over the described members.
template <class T>
bool SameFields(const T& a, const T& b) {
  // The flag only ever goes from true to false. After the first difference the && skips the
  // remaining comparisons, though the loop still visits the members.
  bool same = true;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
      [&](auto member) { same = same && a.*member.pointer == b.*member.pointer; });
  return same;
}

// Writes the record, checks the JSON text, and reads it back.
template <class T>
void ExpectRoundTrip(const T& record, const std::string& json) {
  SCOPED_TRACE(json);
  // The whole text is compared, so member order and spacing count as well as names and values.
  EXPECT_EQ(JsonHelper::ToJson(record), json);
  EXPECT_TRUE(SameFields(JsonHelper::FromJson<T>(json), record));
  // A fresh record differs in every member, so the round trip is not passing by default.
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
      [&](auto member) { EXPECT_NE(T{}.*member.pointer, record.*member.pointer) << member.name; });
}

// The braces fill members in declaration order. In LevelData, "2-1" goes to Chapter and 3 to
// prompt, so reordering the members of a record breaks its line here.
TEST(GameDataTest, EveryRecordRoundTripsByFieldName) {
  ExpectRoundTrip(LevelData{"2-1", 7, LevelStatus::Pass, true, 3},
                  R"({"Chapter":"2-1","Level":7,"Status":"Pass","IsSpecial":true,"prompt":3})");
  ExpectRoundTrip(FurnitureData{12, "客厅", true}, R"({"Id":12,"Location":"客厅","IsCheck":true})");
  ExpectRoundTrip(AppearCatData{5, "sofa"}, R"({"Id":5,"Location":"sofa"})");
  ExpectRoundTrip(CatData{9, true}, R"({"Id":9,"IsCheck":true})");
  ExpectRoundTrip(CheckData{3, true, true}, R"({"Day":3,"IsCheck":true,"IsDouble":true})");
  ExpectRoundTrip(LostData{4, true, true}, R"({"Id":4,"IsCollect":true,"IsCheck":true})");
  ExpectRoundTrip(GoodsData{101, -2}, R"({"Id":101,"Number":-2})");
  ExpectRoundTrip(TeachData{TeachType::Shop, true}, R"({"Type":"Shop","IsRead":true})");
  // There are fifteen flags, all true because ExpectRoundTrip wants every member to differ from
  // its default of false. Equal values cannot reveal two swapped flags, but the member names in
  // the text can.
  ExpectRoundTrip(StatisticsData{true, true, true, true, true, true, true, true, true, true, true, true, true,
                                 true, true},
                  R"({"IsTouch":true,"IsSign":true,"IsDoubleSign":true,"IsClickCatPoint":true,)"
                  R"("IsChangeHome":true,"IsEnterHome":true,"IsChangeAchievement":true,)"
                  R"("IsEnterAchievement":true,"IsChangeShop":true,"IsEnterShop":true,"IsNiuDan":true,)"
                  R"("IsFreeAddCatPoints":true,"IsClickUnknownAchievement":true,"IsFreePrompt":true,)"
                  R"("IsBuyPrompt":true})");
}

TEST(GameDataTest, AFreshRecordHoldsZerosFalseAndEmptyTexts) {
  // These defaults are also what ExpectRoundTrip relies on: a sample using Unlock or 0 would fail
  // its check against a fresh record.
  EXPECT_EQ(JsonHelper::ToJson(LevelData{}),
            R"({"Chapter":"","Level":0,"Status":"Unlock","IsSpecial":false,"prompt":0})");
  EXPECT_EQ(JsonHelper::ToJson(TeachData{}), R"({"Type":"SelectLevel","IsRead":false})");
}

TEST(GameDataTest, EnumerationsKeepTheirNumbersAndNames) {
  // One late enumerator is checked per type, so inserting or removing a name before it shifts the
  // number and shows up here.
  EXPECT_EQ(static_cast<int32_t>(LevelStatus::Skip), 1);
  EXPECT_EQ(static_cast<int32_t>(FurnitureType::GuaHua), 5);
  EXPECT_EQ(static_cast<int32_t>(TeachType::Achievement), 4);
  EXPECT_EQ(static_cast<int32_t>(ChapterState::Second), 3);
  EXPECT_EQ(static_cast<int32_t>(IsGoodStatus::Yes), 2);
  EXPECT_EQ(static_cast<int32_t>(MedalType::Cat), 8);
  EXPECT_EQ(JsonHelper::ToJson(FurnitureType::BaoZhen), R"("BaoZhen")");
  EXPECT_EQ(JsonHelper::FromJson<ChapterState>(R"("CanUnlockSecond")"), ChapterState::CanUnlockSecond);
  EXPECT_EQ(JsonHelper::FromJson<IsGoodStatus>(R"("No")"), IsGoodStatus::No);
}

TEST(GameDataTest, AFlagCombinationIsWrittenAsItsNumberAndReadBack) {
  const MedalType medal = MedalType::YongPin | MedalType::Furniture;
  EXPECT_EQ(static_cast<int32_t>(medal), 6);
  EXPECT_EQ(medal & MedalType::Furniture, MedalType::Furniture);
  // No single enumerator name stands for 6, so the number is written without quotes, unlike the
  // quoted names above.
  EXPECT_EQ(JsonHelper::ToJson(medal), "6");
  EXPECT_EQ(JsonHelper::FromJson<MedalType>("6"), medal);
  // Yes is 2, so No must supply the bit 1 to give 3.
  EXPECT_EQ(JsonHelper::ToJson(IsGoodStatus::No | IsGoodStatus::Yes), "3");
}

TEST(GameDataTest, AnUnknownEnumerationNameIsAnError) {
  // Status is the only member in the text, so the failure can come from nothing but the name
  // "Done".
  EXPECT_THROW(JsonHelper::FromJson<LevelData>(R"({"Status":"Done"})"), OrvModel::Exception);
}

}  // namespace
