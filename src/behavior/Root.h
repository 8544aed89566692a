#pragma once

#include "behavior/Node.h"

namespace OrvModel {

// Node: the default root of a new tree: run every child in order, ignoring results, and succeed.
class Root : public Node {
 public:
  using Node::Node;

 protected:
  bool Run(BehaviorTree& tree, BTEnv& env) override {
    for (const Ref<Node>& child : children) child->DoRun(tree, env);
    return true;
  }
};

}  // namespace OrvModel
