#include "scene/NumericComponent.h"

#include "core/Entity.h"
#include "core/EventIdType.h"
#include "core/EventSystem.h"
#include "core/Exception.h"
#include "core/Game.h"

#include <cmath>
#include <string>

namespace OrvModel {

namespace {

// 32-bit arithmetic that wraps on overflow instead of being undefined: the stored attributes
// are 32-bit, and every device must compute the same result for the same inputs.
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

float NumericComponent::GetAsFloat(NumericType numericType) const {
  return static_cast<float>(GetAsInt(numericType)) / 10000;
}

void NumericComponent::Set(NumericType nt, int32_t value) {
  const int32_t key = static_cast<int32_t>(nt);
  if (GetByKey(key) == value) return;
  // Checked before storing, so that a write that cannot be announced leaves nothing half done.
  if (key >= static_cast<int32_t>(NumericType::Max) && GetEntity() == nullptr) {
    throw InvalidOperationException("NumericComponent has no parent entity to announce numeric type " +
                                    std::to_string(key));
  }
  NumericDic[key] = value;
  Update(nt);
}

void NumericComponent::Set(NumericType nt, float value) {
  const float scaled = value * 10000;
  // Converting a float outside the 32-bit range (or NaN) to an integer is undefined.
  if (!std::isfinite(scaled) || scaled < -2147483648.0f || scaled >= 2147483648.0f) {
    throw ArgumentException("numeric value " + std::to_string(value) + " for numeric type " +
                            std::to_string(static_cast<int32_t>(nt)) + " does not fit a 32-bit fixed-point value");
  }
  Set(nt, static_cast<int32_t>(scaled));
}

int32_t NumericComponent::GetByKey(int32_t key) const {
  const auto it = NumericDic.find(key);
  return it == NumericDic.end() ? 0 : it->second;
}

void NumericComponent::Dispose() {
  if (IsDisposed()) return;
  NumericDic.clear();
  Component::Dispose();
}

void NumericComponent::Update(NumericType numericType) {
  const int32_t key = static_cast<int32_t>(numericType);
  if (key < static_cast<int32_t>(NumericType::Max)) return;
  const int32_t finalKey = key / 10;
  const int32_t base = GetByKey(finalKey * 10 + 1);
  const int32_t add = GetByKey(finalKey * 10 + 2);
  const int32_t pct = GetByKey(finalKey * 10 + 3);
  const int32_t finalAdd = GetByKey(finalKey * 10 + 4);
  const int32_t finalPct = GetByKey(finalKey * 10 + 5);

  // Integer division truncates toward zero.
  const int32_t withPct = Mul32(Add32(base, add), Add32(100, pct)) / 100;
  const int32_t result = Mul32(Add32(withPct, finalAdd), Add32(100, finalPct)) / 100;
  // Stored directly: the final key is below Max, so it is not recomputed again.
  NumericDic[finalKey] = result;
  // Raised whether or not the final value changed.
  Game::EventSystem()->Run(EventIdType::NumbericChange, GetEntity()->Id, static_cast<NumericType>(finalKey), result);
}

void NumericComponentAwakeSystem::Awake(NumericComponent* /*self*/) {}

}  // namespace OrvModel
