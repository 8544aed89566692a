/*
 * Passes a final numeric value change on to the root scene's watchers, type first; without a
 * watcher component the change goes unwatched.
 */
#include "scene/NumericChangeEvent_NotifyWatcher.h"

#include "core/Game.h"
#include "core/Scene.h"
#include "scene/NumericWatcherComponent.h"

namespace OrvModel {

void NumericChangeEvent_NotifyWatcher::Run(int64_t id, NumericType numericType, int32_t value) {
  auto* watchers = Game::Scene()->GetComponent<NumericWatcherComponent>();
  if (watchers == nullptr) return;
  watchers->Run(numericType, id, value);
}

}  // namespace OrvModel
