#pragma once

#include <cstdint>

namespace OrvModel {

// Numeric attribute keys. A value below Max is a final attribute; a value of Max or more is one
// component of the final attribute value / 10, its last digit telling which: 1 base, 2 add,
// 3 percent, 4 final add, 5 final percent (percents are whole percents).
enum class NumericType : int32_t {
  Max = 10000,

  Speed = 1000,
  SpeedBase = Speed * 10 + 1,
  SpeedAdd = Speed * 10 + 2,
  SpeedPct = Speed * 10 + 3,
  SpeedFinalAdd = Speed * 10 + 4,
  SpeedFinalPct = Speed * 10 + 5,

  Hp = 1001,
  HpBase = Hp * 10 + 1,

  MaxHp = 1002,
  MaxHpBase = MaxHp * 10 + 1,
  MaxHpAdd = MaxHp * 10 + 2,
  MaxHpPct = MaxHp * 10 + 3,
  MaxHpFinalAdd = MaxHp * 10 + 4,
  MaxHpFinalPct = MaxHp * 10 + 5,
};

}  // namespace OrvModel
