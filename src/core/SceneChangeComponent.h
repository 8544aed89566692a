#pragma once

#include "core/Component.h"
#include "core/SceneType.h"
#include "core/TaskCompletionSource.h"
#include "platform/engine/scene/SceneManager.h"

#include <memory>

namespace OrvModel {

// Loads an engine scene and lets a caller await the end of the load. Whoever starts the load
// completes the wait by calling Finish(); nothing watches the engine's request.
class SceneChangeComponent : public Component {
 public:
  // Starts loading the engine scene named after the member of `type` (for example "Map") and
  // returns the wait, completed by Finish().
  Task<bool> ChangeSceneAsync(SceneType type);
  // 0 before any load; otherwise the engine's load progress times 100, truncated.
  int Process() const;
  // Completes the wait with true (a second call does nothing).
  void Finish();

  // The engine's pending load, none before the first.
  std::shared_ptr<Engine::SceneLoadRequest> loadMapOperation;
  TaskCompletionSource<bool> tcs;
};

}  // namespace OrvModel
