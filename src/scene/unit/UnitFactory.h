#pragma once

#include <cstdint>

namespace OrvModel {

class Unit;

// Builds units from the content bundle "Unit.bndl" (which must be loaded): a copy of the template
// under "Skeleton" of the asset "Unit", placed under the scene object "/Global/Unit".
class UnitFactory {
 public:
  // A new unit with that id: its scene object, an AnimatorComponent, then a MoveComponent,
  // registered in the root scene's UnitComponent. Fails with the bundle manager's message when
  // the bundle is not loaded, with the keyed-lookup message ("获取Unit的ReferenceCollector key失败, key:
  // Skeleton") when "Skeleton" is missing, and with
  // InvalidOperationException when there is no UnitComponent or no "/Global/Unit"; nothing is
  // left behind on failure.
  static Unit* Create(int64_t id);
};

}  // namespace OrvModel
