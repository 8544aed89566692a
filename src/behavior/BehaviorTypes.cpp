/*
 * Builds the table that links node type names to what the registry and tools need.
 * NodeAttribute::For captures each class's constructor, field setter and described fields, so a
 * node class listed here needs no separate factory code.
 */
#include "behavior/BehaviorTypes.h"

#include "behavior/BehaviorTreeComponent.h"
#include "behavior/CreateUIEffect.h"
#include "behavior/NodeAttribute.h"
#include "behavior/NodeFieldAttributes.h"
#include "behavior/Root.h"
#include "behavior/Selector.h"
#include "behavior/Sequence.h"
#include "behavior/True.h"
#include "behavior/UICreateRoot.h"
#include "behavior/UIScale.h"
#include "core/ObjectSystemAttribute.h"

namespace OrvModel {

// Each call builds a new Assembly. The order of the lines is the declaration order promised by the
// header, so insert new types with care.
Assembly BehaviorTypes() {
  Assembly types("Behavior");
  types.Register<BehaviorTreeComponentAwakeSystem>(ObjectSystemAttribute());
  types.Register<BehaviorTreeComponentLoadSystem>(ObjectSystemAttribute());
  types.Register<Selector>(NodeAttribute::For<Selector>(NodeClassifyType::Composite, ""));
  types.Register<Sequence>(NodeAttribute::For<Sequence>(NodeClassifyType::Composite, ""));
  types.Register<True>(NodeAttribute::For<True>(NodeClassifyType::Decorator, ""));
  types.Register<Root>(NodeAttribute::For<Root>(NodeClassifyType::Root, "创建时的默认root节点,必须修改为正确的root节点"));
  types.Register<UICreateRoot>(NodeAttribute::For<UICreateRoot>(NodeClassifyType::Root, "UI创建时执行的行为树"));
  // The field name is a plain string that must match the member; the compiler does not notice if
  // CreateUIEffect::effect is renamed.
  types.Register<CreateUIEffect>(NodeAttribute::For<CreateUIEffect>(NodeClassifyType::Action, "创建UI特效"),
                                 NodeEngineObjectAttribute("effect", "特效"));
  types.Register<UIScale>(NodeAttribute::For<UIScale>(NodeClassifyType::Action, "将UI缩放"),
                          NodeFieldAttribute("scale", "缩放倍数"), NodeFieldAttribute("aaaa", "111"));
  return types;
}

}  // namespace OrvModel
