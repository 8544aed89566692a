#pragma once

#include "behavior/Node.h"

namespace OrvModel {

// Node: the root of a tree run when a UI is created: run every child, ignoring results, and succeed.
class UICreateRoot : public Node {
 public:
  using Node::Node;

 protected:
  bool Run(BehaviorTree& tree, BTEnv& env) override {
    for (const Ref<Node>& child : children) child->DoRun(tree, env);
    return true;
  }
};

}  // namespace OrvModel
