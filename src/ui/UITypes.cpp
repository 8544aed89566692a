/*
 * Gathers the UI types into one Assembly value, pairing each class with the attribute object it is
 * registered under: an empty one for the awake systems, a descriptor for the form, an event id for
 * the handler.
 */
#include "ui/UITypes.h"

#include "core/EventAttribute.h"
#include "core/EventIdType.h"
#include "core/ObjectSystemAttribute.h"
#include "ui/LoadingBeginEvent_CreateLoadingUI.h"
#include "ui/SUIHotfix.h"
#include "ui/SUIInfoAttribute.h"
#include "ui/UIManagerComponent.h"
#include "ui/UIResourcesComponent.h"

namespace OrvModel {

Assembly UITypes() {
  Assembly types("UI");
  types.Register<UIManagerComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<UIResourcesComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<SUIHotfix>(SUIInfoAttribute("Resources/UI/GengXin", "loading", 100));
  types.Register<LoadingBeginEvent_CreateLoadingUI>(EventAttribute(EventIdType::LoadingBegin));
  return types;
}

}  // namespace OrvModel
