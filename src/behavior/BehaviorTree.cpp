/*
 * Runs a built tree from its root and turns an exception into a logged error and a false result,
 * so false can mean either a failed run or a root that returned false.
 */
#include "behavior/BehaviorTree.h"

#include "behavior/BTEnvKey.h"
#include "core/EventSystem.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Log.h"
#include "core/Scene.h"

#include <vector>

namespace OrvModel {

BehaviorTree::BehaviorTree(::OrvModel::Scene* scene, int64_t id, Ref<Node> root)
    : Id(id), PathList(std::make_shared<std::vector<int64_t>>()), node(std::move(root)), scene_(scene) {
  // Tests the member because root has already been moved from.
  if (!node) throw ArgumentException("a behaviour tree needs a root node");
}

::OrvModel::Scene* BehaviorTree::Scene() const { return scene_.get(); }

bool BehaviorTree::Run(BTEnv& env) {
  try {
    // The same vector is reused for each run, so a holder of PathList from an earlier run sees it
    // emptied here.
    PathList->clear();
    env.Set(BTEnvKey::NodePath, PathList);
    const bool result = node->DoRun(*this, env);
    // Still inside the try, so an exception leaving this call also makes the run return false.
    Game::EventSystem()->Run(BehaviorTreeRunTreeEvent, this);
    return result;
  } catch (const std::exception& e) {
    std::string source;
    try {
      source = env.Get<std::string>(BTEnvKey::BTSource);
    } catch (const std::exception&) {
      // A BTSource of another type names nothing; the run's own failure is what matters.
    }
    Log::Error("树运行出错, 树名: " + Discription() + " 来源: " + source + ExceptionFullText(e));
    return false;
  }
}

}  // namespace OrvModel
