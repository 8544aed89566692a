#include "content/AssetsLoaderAsync.h"

#include "core/Exception.h"

#include <utility>

namespace OrvModel {

Task<std::vector<std::shared_ptr<Engine::Asset>>> AssetsLoaderAsync::LoadAllAssetsAsync() {
  co_await InnerLoadAllAssetsAsync();
  // An asset that could not be read fails the load, as the blocking LoadAllAssets does.
  const std::string error = request->error();
  if (!error.empty()) throw Exception(error);
  co_return request->allAssets();
}

Task<bool> AssetsLoaderAsync::InnerLoadAllAssetsAsync() {
  if (bundle == nullptr) throw InvalidOperationException("AssetsLoaderAsync has no bundle");
  tcs.emplace();
  auto task = tcs->GetTask();
  request = bundle->LoadAllAssetsAsync();
  return task;
}

void AssetsLoaderAsync::Update() {
  if (request == nullptr || !request->isDone() || !tcs.has_value()) return;
  // The awaiting code resumes inside SetResult and disposes this loader: touch nothing after.
  auto source = std::move(*tcs);
  tcs.reset();
  source.SetResult(true);
}

void AssetsLoaderAsync::Dispose() {
  if (IsDisposed()) return;
  Component::Dispose();
  bundle.reset();
  request.reset();
  tcs.reset();
}

}  // namespace OrvModel
