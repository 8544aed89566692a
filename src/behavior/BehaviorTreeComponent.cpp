/*
 * Keeps a registry of node factories by type name and uses it to turn template objects into
 * running trees. Load fills the registry and must run before a tree is created, which the awake
 * system takes care of. CreateTree looks in the cache first and otherwise goes through Build,
 * which converts the template to a NodeProto and lets CreateTreeNode create the nodes recursively.
 * The cache is shared by the object and asset overloads and is keyed by template instance id.
 */
#include "behavior/BehaviorTreeComponent.h"

#include "behavior/BehaviorTreeConfig.h"
#include "behavior/NodeAttribute.h"
#include "core/Define.h"
#include "core/DllHelper.h"
#include "core/Exception.h"
#include "core/Scene.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

#include <utility>

namespace OrvModel {

BehaviorTreeComponent* BehaviorTreeComponent::Instance = nullptr;

void BehaviorTreeComponentAwakeSystem::Awake(BehaviorTreeComponent* self) {
  BehaviorTreeComponent::Instance = self;
  self->Load();
}

void BehaviorTreeComponent::Load() {
  // Filled aside and moved into place at the end, so a duplicate name leaves the previous registry
  // intact. The tree cache is emptied before that and stays empty after such a failure.
  boost::unordered_flat_map<std::string, NodeFactory> nodes;
  treeCache.clear();
  for (const TypeInfo* type : DllHelper::GetRegisteredTypes()) {
    const auto marks = type->GetAttributes<NodeAttribute>();
    if (marks.empty()) continue;
    const NodeAttribute* mark = marks.front();
    if (nodes.contains(type->Name())) throw Exception("已经存在同类节点: " + type->Name());
    // The lambda copies Make and SetFields out of the mark, so the factory does not hold a pointer
    // to the attribute.
    nodes.emplace(type->Name(), [make = mark->Make, setFields = mark->SetFields](std::shared_ptr<const NodeProto> proto) {
      Ref<Node> node = make(proto);
      // Only field setting is wrapped, because the message needs the node's id and type; a failure
      // in make passes through unchanged.
      try {
        setFields(*node, *proto);
      } catch (...) {
        throw Exception("InitFieldValue error, node: " + std::to_string(node->Id()) + " " + node->Type(),
                        std::current_exception());
      }
      return node;
    });
  }
  dictionary = std::move(nodes);
}

Ref<Node> BehaviorTreeComponent::CreateOneNode(const std::shared_ptr<const NodeProto>& proto) {
  auto it = dictionary.find(proto->Name);
  if (it == dictionary.end()) throw KeyNotFoundException("NodeType没有定义该节点: " + proto->Name);
  return it->second(proto);
}

Ref<Node> BehaviorTreeComponent::CreateTreeNode(const std::shared_ptr<const NodeProto>& proto) {
  Ref<Node> node = CreateOneNode(proto);
  // EndInit runs before the children are added, so a node cannot see its children there.
  node->EndInit(GetParent<Scene>());
  for (const NodeProto& child : proto->Children()) {
    // The child's description lives inside its parent's, which the shared owner keeps alive.
    node->AddChild(CreateTreeNode(std::shared_ptr<const NodeProto>(proto, &child)));
  }
  return node;
}

Ref<BehaviorTree> BehaviorTreeComponent::Build(Scene* scene, int64_t ownerId, const Engine::SceneObject& templateObject,
                                               int64_t templateId, const std::string& templateName) {
  // Covers lookup, conversion and node creation, so every failure names the template and keeps the
  // original exception as its cause.
  try {
    const auto* config = templateObject.GetComponent<BehaviorTreeConfig>();
    if (config == nullptr) throw InvalidOperationException("the template carries no BehaviorTreeConfig");
    std::optional<NodeProto> rootProto = config->RootNodeProto();
    if (!rootProto) throw InvalidOperationException("the template has no root node");
    Ref<Node> root = CreateTreeNode(std::make_shared<const NodeProto>(std::move(*rootProto)));
    Ref<BehaviorTree> tree(new BehaviorTree(scene, ownerId, std::move(root)));
    tree->SceneObjectId = templateId;
    // Trees are cached only when IsAsync is set; otherwise each CreateTree call builds a new one.
    // Storing is the last step, so a failed build leaves no entry.
    if (Define::IsAsync) treeCache.insert_or_assign(templateId, tree);
    return tree;
  } catch (...) {
    throw Exception("行为树配置错误: " + templateName, std::current_exception());
  }
}

Ref<BehaviorTree> BehaviorTreeComponent::CreateTree(Scene* scene, Engine::SceneObject* templateObject) {
  return CreateTree(scene, 0, templateObject);
}

Ref<BehaviorTree> BehaviorTreeComponent::CreateTree(Scene* scene, int64_t ownerId, Engine::SceneObject* templateObject) {
  if (templateObject == nullptr) return nullptr;
  // A cached tree is shared, so its Id remains the owner id of the call that built it.
  if (auto it = treeCache.find(templateObject->GetInstanceID()); it != treeCache.end()) return it->second;
  return Build(scene, ownerId, *templateObject, templateObject->GetInstanceID(), templateObject->Name());
}

Ref<BehaviorTree> BehaviorTreeComponent::CreateTree(Scene* scene, int64_t ownerId,
                                                    const std::shared_ptr<Engine::SceneObjectTemplate>& asset) {
  if (!asset) return nullptr;
  if (auto it = treeCache.find(asset->GetInstanceID()); it != treeCache.end()) return it->second;
  Engine::SceneObject* copy = nullptr;
  try {
    copy = Engine::SceneObject::Instantiate(*asset);
  } catch (...) {
    throw Exception("行为树配置错误: " + asset->Name(), std::current_exception());
  }
  // Destroys the temporary copy on return and on a throw from Build. The nodes are made from a
  // NodeProto, so the tree does not need the copy afterwards.
  struct DestroyCopy {
    Engine::SceneObject* object;
    ~DestroyCopy() { Engine::SceneObject::Destroy(object); }
  } guard{copy};
  // Passes the asset's id rather than the copy's, because the lookup above searches by the asset's
  // id and each copy is temporary.
  return Build(scene, ownerId, *copy, asset->GetInstanceID(), asset->Name());
}

void BehaviorTreeComponent::Dispose() {
  // An instance id of 0 makes the call do nothing, so the clean-up below is skipped.
  if (InstanceId() == 0) return;
  dictionary.clear();
  treeCache.clear();
  // Another component may have woken since and taken over Instance; that one must stay registered.
  if (Instance == this) Instance = nullptr;
  Component::Dispose();
}

}  // namespace OrvModel
