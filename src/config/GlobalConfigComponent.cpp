#include "config/GlobalConfigComponent.h"

namespace OrvModel {

GlobalConfigComponent* GlobalConfigComponent::Instance = nullptr;

}  // namespace OrvModel
