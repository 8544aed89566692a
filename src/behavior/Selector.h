#pragma once

#include "behavior/Node.h"

namespace OrvModel {

// Node: run children in order until one succeeds: true at the first success, false when none succeeds (also with no children).
class Selector : public Node {
 public:
  using Node::Node;

 protected:
  bool Run(BehaviorTree& tree, BTEnv& env) override {
    for (const Ref<Node>& child : children) {
      if (child->DoRun(tree, env)) return true;
    }
    return false;
  }
};

}  // namespace OrvModel
