/*
 * Builds two lists of marked types, each as a fresh Assembly returned by value. The attribute
 * given with a type decides who picks it up: ObjectSystemAttribute marks lifecycle systems,
 * EventAttribute an event handler, and NumericWatcherAttribute a watcher that
 * NumericWatcherComponent::Load instantiates. A component's system has to be listed here for these
 * assemblies to offer it.
 */
#include "scene/SceneTypes.h"

#include "core/EventAttribute.h"
#include "core/EventIdType.h"
#include "core/ObjectSystemAttribute.h"
#include "scene/NumericChangeEvent_NotifyWatcher.h"
#include "scene/NumericComponent.h"
#include "scene/NumericWatcherAttribute.h"
#include "scene/NumericWatcherComponent.h"
#include "scene/NumericWatcher_Hp_ShowUI.h"
#include "scene/animation/AnimatorComponent.h"
#include "scene/sound/SoundComponent.h"
#include "scene/unit/CameraComponent.h"
#include "scene/unit/MoveComponent.h"
#include "scene/unit/PlayerComponent.h"
#include "scene/unit/UnitComponent.h"

namespace OrvModel {

Assembly SceneNumericTypes() {
  Assembly types("SceneNumeric");
  types.Register<NumericComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<NumericWatcherComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<NumericWatcherComponentLoadSystem>(ObjectSystemAttribute());
  types.Register<NumericChangeEvent_NotifyWatcher>(EventAttribute(EventIdType::NumbericChange));
  // Keyed by the final attribute, because NumericComponent::Update announces final keys: a write
  // to HpBase (10011) is announced as 10011 / 10 = 1001, which is Hp.
  types.Register<NumericWatcher_Hp_ShowUI>(NumericWatcherAttribute(NumericType::Hp));
  return types;
}

// Only MoveComponent, AnimatorComponent and SoundComponent have an update system here;
// CameraComponent uses a late update instead.
Assembly SceneComponentTypes() {
  Assembly types("SceneComponents");
  types.Register<UnitComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<PlayerComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<MoveComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<MoveComponentUpdateSystem>(ObjectSystemAttribute());
  types.Register<CameraComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<CameraComponentLateUpdateSystem>(ObjectSystemAttribute());
  types.Register<AnimatorComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<AnimatorComponentUpdateSystem>(ObjectSystemAttribute());
  types.Register<SoundComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<SoundComponentUpdateSystem>(ObjectSystemAttribute());
  return types;
}

}  // namespace OrvModel
