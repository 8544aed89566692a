#pragma once

#include "behavior/Node.h"

namespace OrvModel {

// Node: run every child in order, ignoring results, and succeed.
class True : public Node {
 public:
  using Node::Node;

 protected:
  bool Run(BehaviorTree& tree, BTEnv& env) override {
    for (const Ref<Node>& child : children) child->DoRun(tree, env);
    return true;
  }
};

}  // namespace OrvModel
