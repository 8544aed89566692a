#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"
#include "core/Task.h"
#include "core/TaskCompletionSource.h"
#include "platform/engine/content/Asset.h"
#include "platform/engine/content/BundleRequest.h"
#include "platform/engine/content/ContentBundle.h"

#include <memory>
#include <optional>
#include <vector>

namespace OrvModel {

// Loads every asset of an open bundle through the engine's asynchronous request, polled once
// per frame. Created with the bundle as its awake argument.
class AssetsLoaderAsync : public Component {
 public:
  // Yields every asset of the bundle in index order; fails when an asset cannot be read.
  Task<std::vector<std::shared_ptr<Engine::Asset>>> LoadAllAssetsAsync();
  // Starts the engine request; the task yields true once the request is done.
  Task<bool> InnerLoadAllAssetsAsync();
  // Completes the inner task once the request is done (called every frame by the update system).
  void Update();
  // Forgets the bundle and the request. Disposing twice does nothing.
  void Dispose() override;

  // The open bundle whose assets are wanted.
  std::shared_ptr<Engine::ContentBundle> bundle;
  // The pending load-all-assets request.
  std::shared_ptr<Engine::BundleAssetsRequest> request;
  // Completion source of the task returned by InnerLoadAllAssetsAsync.
  std::optional<TaskCompletionSource<bool>> tcs;
};

// Keeps the bundle the loader works on.
class AssetsLoaderAsyncAwakeSystem : public AwakeSystem<AssetsLoaderAsync, std::shared_ptr<Engine::ContentBundle>> {
 public:
  void Awake(AssetsLoaderAsync* self, std::shared_ptr<Engine::ContentBundle> bundle) override {
    self->bundle = std::move(bundle);
  }
};

// Polls the loader's request once per frame.
class AssetsLoaderAsyncUpdateSystem : public UpdateSystem<AssetsLoaderAsync> {
 public:
  void Update(AssetsLoaderAsync* self) override { self->Update(); }
};

}  // namespace OrvModel
