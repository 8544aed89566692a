/*
 * Starts a scene load and returns a task that completes when Finish() is called, while Process()
 * reports the load's progress.
 */
#include "core/SceneChangeComponent.h"

#include "core/EnumHelper.h"

namespace OrvModel {

Task<bool> SceneChangeComponent::ChangeSceneAsync(SceneType type) {
  tcs = TaskCompletionSource<bool>();
  loadMapOperation = Engine::SceneManager::LoadSceneAsync(EnumHelper::ToString(type));
  return tcs.GetTask();
}

int SceneChangeComponent::Process() const {
  if (!loadMapOperation) return 0;
  // The cast truncates: a progress of 0.5 gives 50.
  return static_cast<int>(loadMapOperation->progress() * 100);
}

void SceneChangeComponent::Finish() { tcs.TrySetResult(true); }

}  // namespace OrvModel
