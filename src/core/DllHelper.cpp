/*
 * Gathers type lists on each call: the registered modules' types from the event system, then, for
 * the full list, the gameplay module's types.
 */
#include "core/DllHelper.h"

#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Hotfix.h"

namespace OrvModel {

std::vector<const TypeInfo*> DllHelper::GetRegisteredTypes() { return Game::EventSystem()->GetRegisteredTypes(); }

std::vector<const TypeInfo*> DllHelper::GetAllTypes() {
  auto types = GetRegisteredTypes();
  const auto hotfixTypes = Game::Hotfix()->GetHotfixTypes();
  types.insert(types.end(), hotfixTypes.begin(), hotfixTypes.end());
  return types;
}

}  // namespace OrvModel
