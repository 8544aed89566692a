#include "content/AssetsBundleLoaderAsync.h"

#include <utility>

namespace OrvModel {

Task<std::shared_ptr<Engine::ContentBundle>> AssetsBundleLoaderAsync::LoadAsync(const std::string& path) {
  tcs.emplace();
  auto task = tcs->GetTask();
  request = Engine::ContentBundle::LoadFromFileAsync(path);
  return task;
}

void AssetsBundleLoaderAsync::Update() {
  if (request == nullptr || !request->isDone() || !tcs.has_value()) return;
  // The awaiting code resumes inside SetResult and disposes this loader: take everything first.
  auto source = std::move(*tcs);
  tcs.reset();
  auto bundle = request->bundle();
  source.SetResult(std::move(bundle));
}

void AssetsBundleLoaderAsync::Dispose() {
  if (IsDisposed()) return;
  Component::Dispose();
  request.reset();
  tcs.reset();
}

}  // namespace OrvModel
