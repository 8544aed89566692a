/*
 * Loads two content bundles through the root scene's ResourcesComponent, checks that the named
 * asset in each is a scene-object template, and keeps one inactive instance per template. Name
 * lookups go to those instances rather than to the templates, so Load has to complete before
 * GetGObject and GetCat can answer. Load, Load2 and Dispose share Replace, which swaps the
 * instance held in a slot or just drops it.
 */
#include "ui/UIResourcesComponent.h"

#include "content/ResourcesComponent.h"
#include "content/SceneObjectHelper.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/scene/SceneObject.h"

namespace OrvModel {

UIResourcesComponent* UIResourcesComponent::Instance = nullptr;

namespace {

ResourcesComponent& Resources() {
  auto* resources = Game::Scene()->GetComponent<ResourcesComponent>();
  if (resources == nullptr) throw InvalidOperationException("the root scene has no ResourcesComponent");
  return *resources;
}

std::shared_ptr<Engine::SceneObjectTemplate> TemplateOf(const ResourcesComponent& resources, const char* bundle,
                                                        const char* asset) {
  // A null asset and an asset of another kind both come out of the cast as null, so one check
  // covers both.
  auto found = std::dynamic_pointer_cast<Engine::SceneObjectTemplate>(resources.GetAsset(bundle, asset));
  if (!found) {
    throw InvalidOperationException(std::string("the asset ") + asset + " of " + bundle + " is not a scene-object template");
  }
  return found;
}

}  // namespace

void UIResourcesComponent::Awake() { Instance = this; }

void UIResourcesComponent::Replace(std::weak_ptr<Engine::SceneObject>& slot,
                                   const std::shared_ptr<Engine::SceneObjectTemplate>& from) {
  // The slot is weak: an instance that is already gone locks to null and Destroy is skipped.
  if (auto old = slot.lock()) Engine::SceneObject::Destroy(old.get());
  slot.reset();
  if (!from) return;
  Engine::SceneObject* copy = Engine::SceneObject::Instantiate(*from);
  copy->DontDestroyOnLoad();
  copy->SetActive(false);
  slot = copy->WeakHandle();
}

Task<> UIResourcesComponent::Load() {
  ResourcesComponent& resources = Resources();
  co_await resources.LoadBundleAsync("XUI.bndl");
  // The template is checked before Replace runs, so a failure here leaves the previous instance in
  // its slot.
  _XUIResources = TemplateOf(resources, "XUI.bndl", "XUI");
  Replace(xuiInstance_, _XUIResources);
  co_await resources.LoadBundleAsync("Cat.bndl");
  _CatResources = TemplateOf(resources, "Cat.bndl", "Cat");
  Replace(catInstance_, _CatResources);
}

void UIResourcesComponent::Load2() {
  Engine::Console::Write(Engine::Severity::Information, "重新加载XUI资源ss");
  ResourcesComponent& resources = Resources();
  resources.LoadBundle("XUI.bndl");
  _XUIResources = TemplateOf(resources, "XUI.bndl", "XUI");
  Replace(xuiInstance_, _XUIResources);
}

std::shared_ptr<Engine::EngineObject> UIResourcesComponent::GetGObject(const std::string& objectName) const {
  return SceneObjectHelper::Get<Engine::EngineObject>(xuiInstance_.lock().get(), objectName);
}

std::shared_ptr<Engine::SkeletonData> UIResourcesComponent::GetCat(const std::string& assetName) const {
  return SceneObjectHelper::Get<Engine::SkeletonData>(catInstance_.lock().get(), assetName);
}

void UIResourcesComponent::Dispose() {
  if (IsDisposed()) return;
  // With a null template Replace destroys the instance and returns early, leaving the slot empty.
  Replace(xuiInstance_, nullptr);
  Replace(catInstance_, nullptr);
  _XUIResources.reset();
  _CatResources.reset();
  // A component that woke later may have taken Instance over; its pointer must survive this
  // disposal.
  if (Instance == this) Instance = nullptr;
  Component::Dispose();
}

}  // namespace OrvModel
