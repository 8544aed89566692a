#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"
#include "core/Task.h"
#include "core/TaskCompletionSource.h"
#include "platform/engine/content/BundleRequest.h"
#include "platform/engine/content/ContentBundle.h"

#include <memory>
#include <optional>
#include <string>

namespace OrvModel {

// Opens one bundle file through the engine's asynchronous request, polled once per frame.
class AssetsBundleLoaderAsync : public Component {
 public:
  // Starts opening the file at `path`; the task yields the open bundle, or null on failure.
  Task<std::shared_ptr<Engine::ContentBundle>> LoadAsync(const std::string& path);
  // Completes the task once the request is done (called every frame by the update system).
  void Update();
  // Forgets the request and the completion source. Disposing twice does nothing.
  void Dispose() override;

  // The pending open-bundle request.
  std::shared_ptr<Engine::BundleCreateRequest> request;
  // Completion source of the task returned by LoadAsync.
  std::optional<TaskCompletionSource<std::shared_ptr<Engine::ContentBundle>>> tcs;
};

// Polls the loader's request once per frame.
class AssetsBundleLoaderAsyncUpdateSystem : public UpdateSystem<AssetsBundleLoaderAsync> {
 public:
  void Update(AssetsBundleLoaderAsync* self) override { self->Update(); }
};

}  // namespace OrvModel
