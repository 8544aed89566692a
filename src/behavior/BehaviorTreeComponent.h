#pragma once

#include "behavior/BehaviorTree.h"
#include "behavior/Node.h"
#include "behavior/NodeProto.h"
#include "core/Component.h"
#include "core/SystemKinds.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Engine {
class SceneObject;
class SceneObjectTemplate;
}  // namespace Engine

namespace OrvModel {

class Scene;

// Builds behaviour trees from tree templates through the registry of node types (the registered
// types marked with NodeAttribute), and caches one tree per template. Add it to a scene that needs
// trees; its parent scene is passed to every node's EndInit. Main thread only.
class BehaviorTreeComponent : public Component {
 public:
  using NodeFactory = std::function<Ref<Node>(std::shared_ptr<const NodeProto>)>;

  // The latest component that woke (null once it is disposed).
  static BehaviorTreeComponent* Instance;

  // Rebuilds the node registry from the registered types and empties the tree cache. Fails with
  // "已经存在同类节点: <name>" when two node types share a short name.
  void Load();

  // The tree of a template object (a scene object carrying BehaviorTreeConfig), built on first use
  // and then returned from the cache whatever scene and owner id later calls give; null for a null
  // template. A failure is raised as "行为树配置错误: <template name>" with the cause inside, and
  // nothing is cached.
  Ref<BehaviorTree> CreateTree(Scene* scene, Engine::SceneObject* templateObject);
  Ref<BehaviorTree> CreateTree(Scene* scene, int64_t ownerId, Engine::SceneObject* templateObject);
  // The same for a template asset (from a bundle): it is copied into the scene only while it is
  // converted, and the tree is cached under the asset.
  Ref<BehaviorTree> CreateTree(Scene* scene, int64_t ownerId, const std::shared_ptr<Engine::SceneObjectTemplate>& asset);

  // Builds a node and, depth first in authored order, its children (each after its parent's EndInit).
  Ref<Node> CreateTreeNode(const std::shared_ptr<const NodeProto>& proto);
  // Builds one node through the registry; fails with "NodeType没有定义该节点: <name>" for an
  // unknown type and "InitFieldValue error, node: <id> <type>" when its fields cannot be set.
  Ref<Node> CreateOneNode(const std::shared_ptr<const NodeProto>& proto);

  void Dispose() override;

  // Node type name to factory.
  boost::unordered_flat_map<std::string, NodeFactory> dictionary;
  // Template instance id to built tree.
  boost::unordered_flat_map<int64_t, Ref<BehaviorTree>> treeCache;

 private:
  Ref<BehaviorTree> Build(Scene* scene, int64_t ownerId, const Engine::SceneObject& templateObject, int64_t templateId,
                          const std::string& templateName);
};

// Sets Instance and loads the registry when the component wakes.
class BehaviorTreeComponentAwakeSystem : public AwakeSystem<BehaviorTreeComponent> {
 public:
  void Awake(BehaviorTreeComponent* self) override;
};

// Reloads the registry on every load pass (after a module registration).
class BehaviorTreeComponentLoadSystem : public LoadSystem<BehaviorTreeComponent> {
 public:
  void Load(BehaviorTreeComponent* self) override { self->Load(); }
};

}  // namespace OrvModel
