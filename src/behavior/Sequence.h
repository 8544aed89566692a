#pragma once

#include "behavior/Node.h"

namespace OrvModel {

// Node: run children in order until one fails: false at the first failure, true when none fails (also with no children).
class Sequence : public Node {
 public:
  using Node::Node;

 protected:
  bool Run(BehaviorTree& tree, BTEnv& env) override {
    for (const Ref<Node>& child : children) {
      if (!child->DoRun(tree, env)) return false;
    }
    return true;
  }
};

}  // namespace OrvModel
