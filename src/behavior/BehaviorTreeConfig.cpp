/*
 * Locates the root node of a tree template by a relative path and registers the loaders that read
 * the behaviour components from JSON. The path is resolved again on each use, and RootNodeId,
 * RootNodeProto and Clear all go through RootNodeConfig, so a renamed or removed root simply reads
 * as no root. SetRootNodeConfig is the reverse step and derives the path by climbing from the node
 * to this object.
 */
#include "behavior/BehaviorTreeConfig.h"

#include "behavior/BTTypeComponents.h"
#include "behavior/BehaviorNodeConfig.h"
#include "core/Exception.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"

#include <boost/json.hpp>

#include <limits>
#include <stdexcept>
#include <vector>

namespace OrvModel {

BehaviorNodeConfig* BehaviorTreeConfig::RootNodeConfig() const {
  const Engine::SceneObject* self = sceneObject();
  if (self == nullptr || rootNodePath.empty()) return nullptr;
  const Engine::SceneObject* root = self->FindChild(rootNodePath);
  return root == nullptr ? nullptr : root->GetComponent<BehaviorNodeConfig>();
}

void BehaviorTreeConfig::SetRootNodeConfig(BehaviorNodeConfig* root) {
  if (root == nullptr) {
    rootNodePath.clear();
    return;
  }
  const Engine::SceneObject* self = sceneObject();
  std::vector<std::string> names;
  // Climbs from the node towards the top and collects names until it meets this object. If it is
  // never met, the loop runs out of parents and the call throws with the old path unchanged.
  for (const Engine::SceneObject* at = root->sceneObject(); at != nullptr; at = at->Parent()) {
    if (at == self) {
      std::string path;
      // The names were gathered from the bottom up, so they are joined in reverse: "Leaf", "Root"
      // gives "Root/Leaf".
      for (auto it = names.rbegin(); it != names.rend(); ++it) path += (path.empty() ? "" : "/") + *it;
      rootNodePath = path;
      return;
    }
    names.push_back(at->Name());
  }
  throw ArgumentException("the root node must lie below the tree config's scene object");
}

// A root whose own id is 0 gives the same result as no root; RootNodeConfig tells them apart.
int32_t BehaviorTreeConfig::RootNodeId() const {
  const BehaviorNodeConfig* root = RootNodeConfig();
  return root == nullptr ? 0 : root->id;
}

std::optional<NodeProto> BehaviorTreeConfig::RootNodeProto() const {
  const BehaviorNodeConfig* root = RootNodeConfig();
  if (root == nullptr) return std::nullopt;
  return BehaviorNodeConfig::BehaviorNodeConfigToNodeProto(*root);
}

void BehaviorTreeConfig::Clear() {
  // The root must be resolved while the path is still set. If it no longer resolves, nothing is
  // destroyed and only the path is cleared.
  if (BehaviorNodeConfig* root = RootNodeConfig()) Engine::SceneObject::Destroy(root->sceneObject());
  rootNodePath.clear();
}

// Each loader leaves a field at its default when the key is absent and throws when the value has
// the wrong type.
void RegisterBehaviorEngineComponents() {
  Engine::ComponentRegistry::Register<BehaviorTreeConfig>(
      [](BehaviorTreeConfig& self, const boost::json::object& fields, const Engine::AssetResolver&) {
        // An explicit null counts as no root here, whereas a null for the other fields is an
        // error.
        if (const auto* root = fields.if_contains("RootNodeConfig"); root != nullptr && !root->is_null()) {
          if (!root->is_string()) throw std::runtime_error("BehaviorTreeConfig: \"RootNodeConfig\" must be a path");
          self.rootNodePath = std::string(root->get_string());
        }
        if (const auto* next = fields.if_contains("mAutoId")) {
          // The range is checked on the 64-bit value before narrowing: 2147483647 is accepted,
          // while 2147483648 throws instead of wrapping to a negative id. A number written as 4.0
          // is parsed as a double and is refused too.
          if (!next->is_int64() || next->get_int64() < std::numeric_limits<int32_t>::min() ||
              next->get_int64() > std::numeric_limits<int32_t>::max()) {
            throw std::runtime_error("BehaviorTreeConfig: \"mAutoId\" must be a 32-bit integer");
          }
          self.mAutoId = static_cast<int32_t>(next->get_int64());
        }
      });
  Engine::ComponentRegistry::Register<BehaviorNodeConfig>(
      [](BehaviorNodeConfig& self, const boost::json::object& fields, const Engine::AssetResolver&) {
        if (const auto* id = fields.if_contains("id")) {
          // The same range check as for mAutoId; negative ids within 32 bits are accepted.
          if (!id->is_int64() || id->get_int64() < std::numeric_limits<int32_t>::min() ||
              id->get_int64() > std::numeric_limits<int32_t>::max()) {
            throw std::runtime_error("BehaviorNodeConfig: \"id\" must be a 32-bit integer");
          }
          self.id = static_cast<int32_t>(id->get_int64());
        }
        if (const auto* describe = fields.if_contains("describe")) {
          if (!describe->is_string()) throw std::runtime_error("BehaviorNodeConfig: \"describe\" must be a string");
          self.describe = std::string(describe->get_string());
        }
      });
  RegisterBTTypeComponents();
}

}  // namespace OrvModel
