#pragma once

#include "behavior/BTEnv.h"
#include "behavior/Node.h"
#include "core/Object.h"

#include <cstdint>
#include <string>

namespace OrvModel {

class Scene;

// Raised after every successful run, with the tree (BehaviorTree*) as its argument.
inline constexpr const char* BehaviorTreeRunTreeEvent = "BehaviorTreeRunTreeEvent";

// One built tree: its root node, the owner id and template it was built for, and the ids of the
// nodes the latest run visited. Runs are synchronous and must not nest on one tree. Main thread only.
class BehaviorTree : public Object {
 public:
  BehaviorTree(::OrvModel::Scene* scene, int64_t id, Ref<Node> root);

  // Runs the tree once: clears PathList and stores it in `env` under "NodePath", runs the root,
  // raises "BehaviorTreeRunTreeEvent" and returns the root's result. A failure is logged as
  // "树运行出错, 树名: <root description> 来源: <BTSource><failure>" and gives false, without the event.
  bool Run(BTEnv& env);

  // The scene passed when the tree was built (null once it is gone).
  ::OrvModel::Scene* Scene() const;
  // The root node's description.
  const std::string& Discription() const { return node->Description(); }

  int64_t Id = 0;                  // owner id given when the tree was built
  int64_t SceneObjectId = 0;       // engine instance id of the tree template
  NodePathList PathList;           // ids of the nodes visited in the latest run
  Ref<Node> node;                  // the root

 private:
  WeakRef<::OrvModel::Scene> scene_;
};

}  // namespace OrvModel
