/*
 * Binds a node to its description and records the path of a run before handing control to the
 * concrete type's Run.
 */
#include "behavior/Node.h"

#include "behavior/BTEnvKey.h"
#include "core/Exception.h"

namespace OrvModel {

Node::Node(std::shared_ptr<const ::OrvModel::NodeProto> proto) : proto_(std::move(proto)) {
  if (!proto_) throw ArgumentException("a node needs its description");
  id = proto_->Id;
  description = proto_->Desc;
}

void Node::EndInit(Scene*) {}

bool Node::DoRun(BehaviorTree& tree, BTEnv& env) {
  NodePathList* path = env.Find<NodePathList>(BTEnvKey::NodePath);
  if (path == nullptr || !*path) {
    throw InvalidOperationException("node " + std::to_string(proto_->Id) + " " + proto_->Name +
                                    ": the environment has no NodePath list (run trees through BehaviorTree::Run)");
  }
  (*path)->push_back(proto_->Id);
  // The id is already in the path, so a node that fails or throws is still recorded as entered.
  return Run(tree, env);
}

}  // namespace OrvModel
