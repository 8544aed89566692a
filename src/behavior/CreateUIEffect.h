#pragma once

#include "behavior/Node.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

#include <boost/describe/class.hpp>

#include <memory>

namespace OrvModel {

// Node: names the UI effect to create in the debug log ("创建UI特效: <effect name>") and succeeds;
// fails when no effect is set.
class CreateUIEffect : public Node {
 public:
  using Node::Node;

  std::shared_ptr<Engine::SceneObjectTemplate> effect;  // the effect's template

 protected:
  bool Run(BehaviorTree& tree, BTEnv& env) override;

 private:
  BOOST_DESCRIBE_CLASS(CreateUIEffect, (Node), (effect), (), ())
};

}  // namespace OrvModel
