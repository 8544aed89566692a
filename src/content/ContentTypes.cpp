/*
 * Builds the table of content lifecycle systems that a caller can hand on, and separately
 * registers ReferenceCollector with the engine together with its field reader.
 */
#include "content/ContentTypes.h"

#include "content/AssetsBundleLoaderAsync.h"
#include "content/AssetsLoaderAsync.h"
#include "content/ReferenceCollector.h"
#include "content/ResourcesComponent.h"
#include "core/ObjectSystemAttribute.h"
#include "platform/engine/scene/ComponentRegistry.h"

namespace OrvModel {

// Returns a fresh Assembly on each call, every system entered with a default
// ObjectSystemAttribute.
Assembly ContentResourceTypes() {
  Assembly assembly("Content");
  assembly.Register<ResourcesComponentAwakeSystem>(ObjectSystemAttribute());
  assembly.Register<AssetsBundleLoaderAsyncUpdateSystem>(ObjectSystemAttribute());
  assembly.Register<AssetsLoaderAsyncAwakeSystem>(ObjectSystemAttribute());
  assembly.Register<AssetsLoaderAsyncUpdateSystem>(ObjectSystemAttribute());
  return assembly;
}

void RegisterContentEngineComponents() {
  Engine::ComponentRegistry::Register<ReferenceCollector>(&ReferenceCollector::ReadFields);
}

}  // namespace OrvModel
