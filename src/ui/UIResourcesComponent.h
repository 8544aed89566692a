#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"
#include "core/Task.h"
#include "platform/engine/content/SkeletonData.h"
#include "platform/engine/scene/EngineObject.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

#include <memory>
#include <string>

namespace Engine {
class SceneObject;
}

namespace OrvModel {

// Loads the UI bundle's template "XUI" (whose reference collector lists every file of every UI
// package) and the cat bundle's template "Cat" (the cats' skeleton data) once, and answers
// lookups by name. The bundles stay loaded for the life of the process. Main thread only.
class UIResourcesComponent : public Component {
 public:
  // The live component: set when it wakes.
  static UIResourcesComponent* Instance;

  // Sets Instance.
  void Awake();
  // Loads "XUI.bndl" and "Cat.bndl" and takes their templates; fails with the exception of a
  // bundle that cannot be loaded or an asset that is missing or no template (fields set before
  // the failure keep their values).
  Task<> Load();
  // Reloads the UI bundle's template only, synchronously.
  void Load2();
  // The object registered under `objectName` in the "XUI" template's reference collector; null
  // when it lists no such name. Before Load, throws as a lookup on a missing collector does.
  std::shared_ptr<Engine::EngineObject> GetGObject(const std::string& objectName) const;
  // The skeleton data registered under `assetName` in the "Cat" template's reference collector.
  std::shared_ptr<Engine::SkeletonData> GetCat(const std::string& assetName) const;

  // Destroys the looked-up instances of the templates (the bundles stay loaded).
  void Dispose() override;

  // The templates; references, the bundle manager owns them.
  std::shared_ptr<Engine::SceneObjectTemplate> _XUIResources;
  std::shared_ptr<Engine::SceneObjectTemplate> _CatResources;

 private:
  // The templates' components exist only on an instance: each is instantiated once, kept across
  // scene changes and inactive.
  static void Replace(std::weak_ptr<Engine::SceneObject>& slot, const std::shared_ptr<Engine::SceneObjectTemplate>& from);
  std::weak_ptr<Engine::SceneObject> xuiInstance_;
  std::weak_ptr<Engine::SceneObject> catInstance_;
};

class UIResourcesComponentAwakeSystem : public AwakeSystem<UIResourcesComponent> {
 public:
  void Awake(UIResourcesComponent* self) override { self->Awake(); }
};

}  // namespace OrvModel
