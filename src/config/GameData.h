#pragma once

// The records and enumerations in which the gameplay module keeps the player's progress. The
// runtime only defines them, so that both sides share one definition; their JSON form is the
// JSON mapper's (one member per field, by name; enumerations by member name).

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include <cstdint>
#include <string>

namespace OrvHotfix {

// Progress of a level.
enum class LevelStatus : int32_t { Unlock = 0, Skip = 1, Pass = 2 };
BOOST_DESCRIBE_ENUM(LevelStatus, Unlock, Skip, Pass)

// Bit flags; may hold combinations.
enum class IsGoodStatus : int32_t { None = 0, No = 1, Yes = 2 };
BOOST_DESCRIBE_ENUM(IsGoodStatus, None, No, Yes)

// Kinds of medal, bit flags (YongPin: articles); may hold combinations such as 6.
enum class MedalType : int32_t { None = 0, Achievement = 1, YongPin = 2, Furniture = 4, Cat = 8 };
BOOST_DESCRIBE_ENUM(MedalType, None, Achievement, YongPin, Furniture, Cat)

// Kinds of furniture: articles, sofa, cushion, carpet, wall picture.
enum class FurnitureType : int32_t { None = 0, YongPin = 1, ShaFa = 2, BaoZhen = 3, DiTan = 4, GuaHua = 5 };
BOOST_DESCRIBE_ENUM(FurnitureType, None, YongPin, ShaFa, BaoZhen, DiTan, GuaHua)

// Tutorial steps.
enum class TeachType : int32_t { SelectLevel = 0, PassLevel = 1, SpecialLevel = 2, Home = 3, Achievement = 4, Shop = 5 };
BOOST_DESCRIBE_ENUM(TeachType, SelectLevel, PassLevel, SpecialLevel, Home, Achievement, Shop)

// Unlock state of the chapters.
enum class ChapterState : int32_t { First = 0, FirstPass = 1, CanUnlockSecond = 2, Second = 3 };
BOOST_DESCRIBE_ENUM(ChapterState, First, FirstPass, CanUnlockSecond, Second)

// Combination of two flag sets.
constexpr IsGoodStatus operator|(IsGoodStatus a, IsGoodStatus b) {
  return static_cast<IsGoodStatus>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
// The flags both sets hold.
constexpr IsGoodStatus operator&(IsGoodStatus a, IsGoodStatus b) {
  return static_cast<IsGoodStatus>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}
// Combination of two flag sets.
constexpr MedalType operator|(MedalType a, MedalType b) {
  return static_cast<MedalType>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
// The flags both sets hold.
constexpr MedalType operator&(MedalType a, MedalType b) {
  return static_cast<MedalType>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}

// Progress of one level.
struct LevelData {
  std::string Chapter;  // chapter of the level, as in the level configuration
  int32_t Level = 0;
  LevelStatus Status = LevelStatus::Unlock;
  bool IsSpecial = false;
  int32_t prompt = 0;  // hint counter of the level
};
BOOST_DESCRIBE_STRUCT(LevelData, (), (Chapter, Level, Status, IsSpecial, prompt))

// A piece of furniture found: where it stands, whether it was seen.
struct FurnitureData {
  int32_t Id = 0;
  std::string Location;
  bool IsCheck = false;
};
BOOST_DESCRIBE_STRUCT(FurnitureData, (), (Id, Location, IsCheck))

// Where a cat shows up.
struct AppearCatData {
  int32_t Id = 0;
  std::string Location;
};
BOOST_DESCRIBE_STRUCT(AppearCatData, (), (Id, Location))

// A cat found, and whether it was seen.
struct CatData {
  int32_t Id = 0;
  bool IsCheck = false;
};
BOOST_DESCRIBE_STRUCT(CatData, (), (Id, IsCheck))

// One day of the daily check: checked, doubled.
struct CheckData {
  int32_t Day = 0;
  bool IsCheck = false;
  bool IsDouble = false;
};
BOOST_DESCRIBE_STRUCT(CheckData, (), (Day, IsCheck, IsDouble))

// A lost thing: collected, seen.
struct LostData {
  int32_t Id = 0;
  bool IsCollect = false;
  bool IsCheck = false;
};
BOOST_DESCRIBE_STRUCT(LostData, (), (Id, IsCollect, IsCheck))

// Goods held and their quantity.
struct GoodsData {
  int32_t Id = 0;
  int32_t Number = 0;
};
BOOST_DESCRIBE_STRUCT(GoodsData, (), (Id, Number))

// A tutorial step and whether it was read.
struct TeachData {
  TeachType Type = TeachType::SelectLevel;
  bool IsRead = false;
};
BOOST_DESCRIBE_STRUCT(TeachData, (), (Type, IsRead))

// First-time flags of the player (IsNiuDan: capsule draw used).
struct StatisticsData {
  bool IsTouch = false;
  bool IsSign = false;
  bool IsDoubleSign = false;
  bool IsClickCatPoint = false;
  bool IsChangeHome = false;
  bool IsEnterHome = false;
  bool IsChangeAchievement = false;
  bool IsEnterAchievement = false;
  bool IsChangeShop = false;
  bool IsEnterShop = false;
  bool IsNiuDan = false;
  bool IsFreeAddCatPoints = false;
  bool IsClickUnknownAchievement = false;
  bool IsFreePrompt = false;
  bool IsBuyPrompt = false;
};
BOOST_DESCRIBE_STRUCT(StatisticsData, (),
                      (IsTouch, IsSign, IsDoubleSign, IsClickCatPoint, IsChangeHome, IsEnterHome,
                       IsChangeAchievement, IsEnterAchievement, IsChangeShop, IsEnterShop, IsNiuDan,
                       IsFreeAddCatPoints, IsClickUnknownAchievement, IsFreePrompt, IsBuyPrompt))

}  // namespace OrvHotfix
