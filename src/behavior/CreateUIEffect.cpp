/*
 * Runs the UI effect node by logging the effect's name; a null effect throws instead of returning
 * false.
 */
#include "behavior/CreateUIEffect.h"

#include "core/Exception.h"
#include "core/Log.h"

namespace OrvModel {

bool CreateUIEffect::Run(BehaviorTree&, BTEnv&) {
  if (!effect) {
    throw InvalidOperationException("node " + std::to_string(Id()) + " CreateUIEffect: no effect is set");
  }
  Log::Debug("创建UI特效: " + effect->Name());
  return true;
}

}  // namespace OrvModel
