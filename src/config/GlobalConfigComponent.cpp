/*
 * Publishes the waking component through the static Instance, then fills its GlobalProto by
 * parsing the JSON text that ConfigHelper supplies.
 */
#include "config/GlobalConfigComponent.h"

#include "config/ConfigHelper.h"
#include "core/JsonHelper.h"

namespace OrvModel {

GlobalConfigComponent* GlobalConfigComponent::Instance = nullptr;

void GlobalConfigComponentAwakeSystem::Awake(GlobalConfigComponent* self) {
  GlobalConfigComponent::Instance = self;
  self->GlobalProto = JsonHelper::FromJson<GlobalProto>(ConfigHelper::GetGlobal());
}

}  // namespace OrvModel
