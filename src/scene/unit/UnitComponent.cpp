/*
 * Keeps the units by id and holds a Ref to each registered one. Awake publishes the registry
 * through Instance, and disposal takes the units down with it.
 */
#include "scene/unit/UnitComponent.h"

#include "core/Exception.h"
#include "core/Log.h"

#include <string>

namespace OrvModel {

UnitComponent* UnitComponent::Instance = nullptr;

void UnitComponentAwakeSystem::Awake(UnitComponent* self) { UnitComponent::Instance = self; }

void UnitComponent::Add(Unit* unit) {
  if (unit == nullptr) throw ArgumentException("UnitComponent.Add: no unit");
  // try_emplace leaves an existing entry untouched, so a refused duplicate does not displace the
  // unit already registered.
  if (!idUnits.try_emplace(unit->Id, Ref<Unit>(unit)).second) {
    throw ArgumentException("An item with the same key has already been added. Key: " + std::to_string(unit->Id));
  }
}

Unit* UnitComponent::Get(int64_t id) const {
  auto it = idUnits.find(id);
  return it == idUnits.end() ? nullptr : it->second.get();
}

void UnitComponent::Remove(int64_t id) {
  auto it = idUnits.find(id);
  if (it == idUnits.end()) return;
  // The local Ref keeps the unit alive through Dispose, and erasing first means a lookup made
  // during disposal no longer finds it.
  Ref<Unit> unit = std::move(it->second);
  idUnits.erase(it);
  unit->Dispose();
}

void UnitComponent::RemoveNoDispose(int64_t id) { idUnits.erase(id); }

std::vector<Unit*> UnitComponent::GetAll() const {
  std::vector<Unit*> units;
  units.reserve(idUnits.size());
  // The result is a snapshot of raw pointers: the caller may change the registry while walking it,
  // but holds no reference to the units.
  for (const auto& [id, unit] : idUnits) units.push_back(unit.get());
  return units;
}

void UnitComponent::Dispose() {
  if (IsDisposed()) return;
  Component::Dispose();
  // Taken out first: a unit's destroy systems may look the registry up.
  auto units = std::move(idUnits);
  idUnits.clear();
  for (auto& [id, unit] : units) {
    try {
      // Guarded one by one, so a unit that throws does not keep the rest from being disposed.
      unit->Dispose();
    } catch (const std::exception& e) {
      Log::Error(e);
    }
  }
  MyUnit.reset();
  // A registry that has since taken over Instance is left in place.
  if (Instance == this) Instance = nullptr;
}

}  // namespace OrvModel
