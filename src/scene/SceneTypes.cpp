#include "scene/SceneTypes.h"

#include "core/EventAttribute.h"
#include "core/EventIdType.h"
#include "core/ObjectSystemAttribute.h"
#include "scene/NumericChangeEvent_NotifyWatcher.h"
#include "scene/NumericComponent.h"
#include "scene/NumericWatcherAttribute.h"
#include "scene/NumericWatcherComponent.h"
#include "scene/NumericWatcher_Hp_ShowUI.h"

namespace OrvModel {

Assembly SceneNumericTypes() {
  Assembly types("SceneNumeric");
  types.Register<NumericComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<NumericWatcherComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<NumericWatcherComponentLoadSystem>(ObjectSystemAttribute());
  types.Register<NumericChangeEvent_NotifyWatcher>(EventAttribute(EventIdType::NumbericChange));
  types.Register<NumericWatcher_Hp_ShowUI>(NumericWatcherAttribute(NumericType::Hp));
  return types;
}

}  // namespace OrvModel
