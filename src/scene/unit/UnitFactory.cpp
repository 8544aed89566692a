/*
 * Builds a unit around a fresh copy of the skeleton template and enters it in the root scene's
 * registry. Create first resolves what it depends on (template, registry, free id, parent) and
 * only then instantiates, so a failure up to that point has no unit to undo. After that, a catch
 * block reverses the work and passes the exception on.
 */
#include "scene/unit/UnitFactory.h"

#include "content/ResourcesComponent.h"
#include "content/SceneObjectHelper.h"
#include "core/ComponentFactory.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/SceneObjectTemplate.h"
#include "scene/animation/AnimatorComponent.h"
#include "scene/unit/MoveComponent.h"
#include "scene/unit/Unit.h"
#include "scene/unit/UnitComponent.h"

#include <exception>
#include <memory>
#include <string>

namespace OrvModel {

namespace {

// The template under "Skeleton" of the "Unit" asset. Components exist only on an instance, so the
// asset is instantiated for the lookup and the copy destroyed again.
std::shared_ptr<Engine::SceneObjectTemplate> SkeletonTemplate() {
  if (ResourcesComponent::Instance == nullptr) throw InvalidOperationException("no ResourcesComponent is awake");
  const auto asset = ResourcesComponent::Instance->GetAsset("Unit.bndl", "Unit");
  // The cast gives null for an absent asset as well as for one of another type, so one check
  // covers both.
  const auto unitTemplate = std::dynamic_pointer_cast<Engine::SceneObjectTemplate>(asset);
  if (unitTemplate == nullptr) throw InvalidOperationException("Unit.bndl/Unit is not a scene-object template");
  Engine::SceneObject* copy = Engine::SceneObject::Instantiate(*unitTemplate);
  // The guard destroys the copy on return and on a throw alike. The error message below can still
  // read copy->Name(), because the guard runs only when the scope is left.
  struct DestroyCopy {
    Engine::SceneObject* object;
    ~DestroyCopy() { Engine::SceneObject::Destroy(object); }
  } guard{copy};
  auto skeleton = SceneObjectHelper::Get<Engine::SceneObjectTemplate>(copy, "Skeleton");
  if (skeleton == nullptr) {
    // The keyed-lookup failure, as a lookup on an object without a collector reports it.
    throw Exception("获取" + copy->Name() + "的ReferenceCollector key失败, key: Skeleton",
                    std::make_exception_ptr(KeyNotFoundException(
                        "Unit.bndl/Unit holds no scene-object template under \"Skeleton\"")));
  }
  return skeleton;
}

}  // namespace

Unit* UnitFactory::Create(int64_t id) {
  const auto skeleton = SkeletonTemplate();
  auto* units = Game::Scene()->GetComponent<UnitComponent>();
  if (units == nullptr) throw InvalidOperationException("the root scene has no UnitComponent");
  // UnitComponent::Add would refuse the id as well, but only after the scene object and the unit
  // had been made.
  if (units->Get(id) != nullptr) {
    throw ArgumentException("An item with the same key has already been added. Key: " + std::to_string(id));
  }
  Engine::SceneObject* parent = Engine::SceneObject::Find("/Global/Unit");
  if (parent == nullptr) throw InvalidOperationException("no scene object at /Global/Unit");

  Engine::SceneObject* object = Engine::SceneObject::Instantiate(*skeleton, parent);
  Unit* unit = ComponentFactory::CreateWithId<Unit>(id);
  try {
    // Set before the components are added, so they join a unit that already has its scene object.
    unit->SetSceneObject(object);
    unit->AddComponent<AnimatorComponent>();
    unit->AddComponent<MoveComponent>();
    units->Add(unit);
  } catch (...) {
    // Disposing the unit only makes it forget its scene object, so the object has to be destroyed
    // separately through the local pointer.
    unit->Dispose();
    Engine::SceneObject::Destroy(object);
    throw;
  }
  return unit;
}

}  // namespace OrvModel
