/*
 * Wraps the loading of the bundle manifest in a pair of events, and leaves the result in a static
 * field of ResourcesComponent for later use.
 */
#include "content/BundleHelper.h"

#include "content/ResourcesComponent.h"
#include "core/Define.h"
#include "core/EventIdType.h"
#include "core/EventSystem.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Scene.h"

namespace OrvModel {

Task<> BundleHelper::DownloadBundle() {
  Game::EventSystem()->Run(EventIdType::LoadingBegin);
  co_await StartDownLoadResources();
  Game::EventSystem()->Run(EventIdType::LoadingFinish);
}

Task<> BundleHelper::StartDownLoadResources() {
  if constexpr (Define::IsAsync) {
    auto* resources = Game::Scene()->GetComponent<ResourcesComponent>();
    if (resources == nullptr) throw InvalidOperationException("the root scene has no ResourcesComponent");
    resources->LoadOneBundle("StreamingAssets");
    auto asset = resources->GetAsset("StreamingAssets", "StreamingAssets");
    // The cast gives null both for a missing asset and for one of another type; the message tells
    // them apart by "null" or the asset's name.
    auto manifest = std::dynamic_pointer_cast<Engine::BundleManifestAsset>(asset);
    if (!manifest) {
      throw InvalidOperationException("Unable to cast object of type '" + (asset ? asset->Name() : std::string("null")) +
                                      "' to type 'BundleManifest'.");
    }
    ResourcesComponent::BundleManifestObject = std::move(manifest);
  }
  // The only coroutine keyword here, so it is what makes the function a coroutine.
  co_return;
}

}  // namespace OrvModel
