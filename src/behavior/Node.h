#pragma once

#include "behavior/BTEnv.h"
#include "behavior/NodeProto.h"
#include "core/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OrvModel {

class BehaviorTree;
class Scene;

// The ids of the nodes a run entered, shared by the tree and the run's environment ("NodePath").
using NodePathList = std::shared_ptr<std::vector<int64_t>>;

// One node of a behaviour tree: decides at once, from its children and its arguments, whether it
// succeeded. Every concrete node type has exactly one constructor, taking its description; the
// node registry makes nodes through it and then sets the fields its arguments name.
class Node : public Object {
 public:
  explicit Node(std::shared_ptr<const ::OrvModel::NodeProto> proto);

  // Node id, copied from the description.
  int64_t Id() const { return id; }
  void SetId(int64_t value) { id = value; }
  // Designer's text, copied from the description.
  const std::string& Description() const { return description; }
  void SetDescription(std::string value) { description = std::move(value); }
  // The node's type name (the description's Name).
  const std::string& Type() const { return proto_->Name; }
  // The description the node was built from.
  const ::OrvModel::NodeProto& NodeProto() const { return *proto_; }
  // A copy of the child list.
  std::vector<Ref<Node>> GetChildren() const { return children; }

  void AddChild(Ref<Node> child) { children.push_back(std::move(child)); }

  // Called once after the node is built, before its children are attached, with the scene that
  // owns the tree factory. Does nothing by default.
  using Object::EndInit;
  virtual void EndInit(Scene* scene);

  // Runs the node: records its id in the environment's "NodePath" list, then Run. Fails when the
  // environment has no such list (only BehaviorTree::Run prepares it).
  bool DoRun(BehaviorTree& tree, BTEnv& env);

 protected:
  // The node's behaviour; other nodes call DoRun, never Run.
  virtual bool Run(BehaviorTree& tree, BTEnv& env) = 0;

  int64_t id = 0;
  std::string description;
  std::vector<Ref<Node>> children;

 private:
  std::shared_ptr<const ::OrvModel::NodeProto> proto_;
};

}  // namespace OrvModel
