#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"
#include "scene/NumericType.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>

namespace OrvModel {

// The numeric attributes of one entity as 32-bit integers keyed by NumericType. Writing a
// component value (key Max or above) recomputes its final attribute and raises "NumbericChange"
// with the parent entity's id, the final type and the new final value. Main thread only.
class NumericComponent : public Component {
 public:
  // What the indexer returns: reads the stored value, writes through the write rule.
  class Slot {
   public:
    operator int32_t() const { return owner_.GetAsInt(type_); }  // NOLINT(google-explicit-constructor)
    Slot& operator=(int32_t value) {
      owner_.Set(type_, value);
      return *this;
    }

   private:
    friend class NumericComponent;
    Slot(NumericComponent& owner, NumericType type) : owner_(owner), type_(type) {}
    NumericComponent& owner_;
    NumericType type_;
  };

  // The stored value; 0 when absent.
  int32_t GetAsInt(NumericType numericType) const { return GetByKey(static_cast<int32_t>(numericType)); }
  // The stored value divided by 10000 (the fixed-point form written by Set with a float).
  float GetAsFloat(NumericType numericType) const;

  // Stores the value; a component value (key Max or above) also recomputes the final attribute
  // and raises "NumbericChange". Writing the value already stored does nothing. Fails with
  // InvalidOperationException, storing nothing, when an event is due and there is no parent entity.
  void Set(NumericType nt, int32_t value);
  // Stores value × 10000, truncated toward zero, by the same rule. A value that is not finite or
  // whose product does not fit 32 bits fails with ArgumentException and stores nothing.
  void Set(NumericType nt, float value);
  // The same for a double literal, taken as a 32-bit float first.
  void Set(NumericType nt, double value) { Set(nt, static_cast<float>(value)); }

  // Indexer: reads as GetAsInt, assignment writes as Set.
  Slot operator[](NumericType numericType) { return Slot(*this, numericType); }
  int32_t operator[](NumericType numericType) const { return GetAsInt(numericType); }

  // The raw lookup; 0 when absent.
  int32_t GetByKey(int32_t key) const;

  // Forgets every value (a recycled instance wakes empty), then disposes the component.
  void Dispose() override;

  // The stored values by numeric key.
  boost::unordered_flat_map<int32_t, int32_t> NumericDic;

 private:
  // Recomputes the final attribute of a component key and raises the change event.
  void Update(NumericType numericType);
};

// NumericComponent wakes with an empty map; nothing to do.
class NumericComponentAwakeSystem : public AwakeSystem<NumericComponent> {
 public:
  void Awake(NumericComponent* self) override;
};

}  // namespace OrvModel
