/*
 * Lists the configuration subsystem's types in an Assembly named "Config" and returns it by value.
 * The lifecycle systems are registered under ObjectSystemAttribute, the tables under a
 * ConfigAttribute.
 */
#include "config/ConfigTypes.h"

#include "config/AchievementConfigCategory.h"
#include "config/AppType.h"
#include "config/CatConfigCategory.h"
#include "config/ConfigAttribute.h"
#include "config/ConfigComponent.h"
#include "config/FurnitureConfigCategory.h"
#include "config/GlobalConfigComponent.h"
#include "config/GoodsConfigCategory.h"
#include "config/ItemConfigCategory.h"
#include "config/LevelConfigCategory.h"
#include "config/SynthesisConfigCategory.h"
#include "core/ObjectSystemAttribute.h"

namespace OrvModel {

Assembly ConfigTypes() {
  Assembly assembly("Config");
  assembly.Register<GlobalConfigComponentAwakeSystem>(ObjectSystemAttribute());
  assembly.Register<ConfigComponentAwakeSystem>(ObjectSystemAttribute());
  assembly.Register<ConfigComponentLoadSystem>(ObjectSystemAttribute());
  // The tables stand in alphabetical order, each marked for AppType::Client. The type is passed as
  // a template argument, so a new table needs its header included above as well as a line of its
  // own here.
  assembly.Register<AchievementConfigCategory>(ConfigAttribute(AppType::Client));
  assembly.Register<CatConfigCategory>(ConfigAttribute(AppType::Client));
  assembly.Register<FurnitureConfigCategory>(ConfigAttribute(AppType::Client));
  assembly.Register<GoodsConfigCategory>(ConfigAttribute(AppType::Client));
  assembly.Register<ItemConfigCategory>(ConfigAttribute(AppType::Client));
  assembly.Register<LevelConfigCategory>(ConfigAttribute(AppType::Client));
  assembly.Register<SynthesisConfigCategory>(ConfigAttribute(AppType::Client));
  return assembly;
}

}  // namespace OrvModel
