#pragma once

#include "core/Component.h"
#include "core/Object.h"
#include "core/SystemKinds.h"
#include "scene/unit/Unit.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <vector>

namespace OrvModel {

// The registry of live units, on the root scene. Main thread only.
class UnitComponent : public Component {
 public:
  // The live registry: set when it wakes, none after its disposal.
  static UnitComponent* Instance;

  // Registers a unit; ArgumentException naming the id when it is already registered.
  void Add(Unit* unit);
  // The unit with that id, or null.
  Unit* Get(int64_t id) const;
  // Unregisters and disposes the unit; does nothing for an unknown id.
  void Remove(int64_t id);
  // Unregisters only; the unit stays alive.
  void RemoveNoDispose(int64_t id);
  int32_t Count() const { return static_cast<int32_t>(idUnits.size()); }
  // Every registered unit (in no particular order).
  std::vector<Unit*> GetAll() const;

  // Disposes every registered unit, empties the registry and clears Instance. Idempotent.
  void Dispose() override;

  // The player's own unit, set by the gameplay module.
  WeakRef<Unit> MyUnit;
  boost::unordered_flat_map<int64_t, Ref<Unit>> idUnits;
};

// Sets UnitComponent::Instance.
class UnitComponentAwakeSystem : public AwakeSystem<UnitComponent> {
 public:
  void Awake(UnitComponent* self) override;
};

}  // namespace OrvModel
