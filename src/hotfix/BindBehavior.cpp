// The direct-call bindings of behaviour trees: building a tree from a template, running it with an
// environment of values, and reading the path of nodes it visited.

#include "behavior/BTEnv.h"
#include "behavior/BehaviorTree.h"
#include "behavior/BehaviorTreeComponent.h"
#include "core/Scene.h"
#include "hotfix/Bindings.h"
#include "hotfix/LuaCallbacks.h"
#include "platform/engine/content/Asset.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

namespace OrvModel {

namespace {

using namespace Lua;


BehaviorTreeComponent* SelfTrees(lua_State* L) { return CheckObject<BehaviorTreeComponent>(L, 1, ORV_CLASS("BehaviorTreeComponent")); }
int Trees_Instance(lua_State* L) { return PushComponent(L, BehaviorTreeComponent::Instance), 1; }
// Argument 4 picks the overload: a boxed scene object gives CreateTree the object itself, while an
// asset has to be a SceneObjectTemplate.
int Trees_CreateTree(lua_State* L) {
  BehaviorTreeComponent* self = SelfTrees(L);
  auto* scene = CheckObject<Scene>(L, 2, ORV_CLASS("Scene"));
  const int64_t owner = luaL_checkinteger(L, 3);
  // For a value that is no userdata the pointer is null, so the type test below must come before
  // box is read.
  const auto* box = static_cast<LuaBox*>(lua_touserdata(L, 4));
  Ref<BehaviorTree> tree;
  if (lua_type(L, 4) == LUA_TUSERDATA && box->binding == ORV_CLASS("SceneObject")) {
    auto object = CheckShared<Engine::SceneObject>(L, 4, ORV_CLASS("SceneObject"));
    // A script can hold on to its handle after the scene object was destroyed, so having the
    // pointer does not prove that the object is alive.
    if (!object->IsAlive()) luaL_error(L, "the scene object '%s' was destroyed", object->Name().c_str());
    tree = self->CreateTree(scene, owner, object.get());
  } else {
    // Different kinds of asset come in under the one "Asset" binding; the cast yields null for
    // those that are no template, and that becomes an argument error.
    auto asset = std::dynamic_pointer_cast<Engine::SceneObjectTemplate>(CheckShared<Engine::Asset>(L, 4, ORV_CLASS("Asset")));
    if (asset == nullptr) luaL_argerror(L, 4, "the asset is not a tree template");
    tree = self->CreateTree(scene, owner, asset);
  }
  return PushObject(L, tree.get(), ORV_CLASS("BehaviorTree")), 1;
}
int Trees_Load(lua_State* L) { return SelfTrees(L)->Load(), 0; }

BehaviorTree* SelfTree(lua_State* L) { return CheckObject<BehaviorTree>(L, 1, ORV_CLASS("BehaviorTree")); }
int Tree_Run(lua_State* L) {
  BehaviorTree* self = SelfTree(L);
  return lua_pushboolean(L, self->Run(*CheckObject<BTEnv>(L, 2, ORV_CLASS("BTEnv")))), 1;
}
// Copies the node ids into a new table, so a script that changes the table leaves the tree's path
// alone. Index 0 moves to 1: a path of 7, 9 gives t[1] = 7 and t[2] = 9. A null path gives an
// empty table.
int Tree_PathList(lua_State* L) {
  const NodePathList& path = SelfTree(L)->PathList;
  const size_t size = path ? path->size() : 0;
  lua_createtable(L, static_cast<int>(size), 0);
  for (size_t i = 0; i < size; ++i) {
    lua_pushinteger(L, (*path)[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}
// lua_pushstring copies the text, so the pointer into it needs to hold only for this call.
int Tree_Description(lua_State* L) { return lua_pushstring(L, SelfTree(L)->Discription().c_str()), 1; }
int Tree_Id(lua_State* L) { return lua_pushinteger(L, SelfTree(L)->Id), 1; }

BTEnv* SelfEnv(lua_State* L) { return CheckObject<BTEnv>(L, 1, ORV_CLASS("BTEnv")); }
int Env_new(lua_State* L) { return PushShared(L, std::make_shared<BTEnv>(), ORV_CLASS("BTEnv")), 1; }
int Env_Set(lua_State* L) {
  BTEnv* self = SelfEnv(L);
  const std::string key = CheckString(L, 2);
  // Set(key) without a value raises an error, while an explicit nil passes this check and goes on
  // to ToAny.
  luaL_checkany(L, 3);
  return self->Set(key, ToAny(L, 3)), 0;
}
int Env_Get(lua_State* L) {
  BTEnv* self = SelfEnv(L);
  const std::string key = CheckString(L, 2);
  // Tested before operator[] runs, so an absent key gives nil.
  if (!self->ContainKey(key)) return lua_pushnil(L), 1;
  // The stored type decides the result, not the key: a NodePathList becomes a table of ids, empty
  // when the pointer is null, and other values go through PushAny.
  const std::any& value = (*self)[key];
  // The path of nodes a run stored is a shared list of node ids.
  if (const auto* path = std::any_cast<NodePathList>(&value)) {
    const size_t size = *path ? (*path)->size() : 0;
    lua_createtable(L, static_cast<int>(size), 0);
    for (size_t i = 0; i < size; ++i) {
      lua_pushinteger(L, (**path)[i]);
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
  }
  return PushAny(L, value), 1;
}
int Env_ContainKey(lua_State* L) {
  BTEnv* self = SelfEnv(L);
  return lua_pushboolean(L, self->ContainKey(CheckString(L, 2))), 1;
}
int Env_Remove(lua_State* L) {
  BTEnv* self = SelfEnv(L);
  return self->Remove(CheckString(L, 2)), 0;
}

}  // namespace

// "Object" and "Component" are looked up in the table as it stands, so their bindings have to be
// added before this function runs.
void BindBehavior(BindingTable& t) {
  const auto* object = t.Find("Object");
  const auto* component = t.Find("Component");
  t.Add("BehaviorTreeComponent", component, &TypeInfo::Of<BehaviorTreeComponent>())
      .StaticProperty("Instance", Guarded<Trees_Instance>, nullptr, "BehaviorTreeComponent")
      .Method("CreateTree", Guarded<Trees_CreateTree>, "(scene, ownerId, templateAsset | sceneObject) -> BehaviorTree")
      .Method("Load", Guarded<Trees_Load>, "() (rebuilds the node registry)");
  t.Add("BehaviorTree", object)
      .Method("Run", Guarded<Tree_Run>, "(env) -> boolean")
      .Method("PathList", Guarded<Tree_PathList>, "() -> {nodeId} (the latest run)")
      .Property("Description", Guarded<Tree_Description>, nullptr, "string (the root's)")
      .Property("Id", Guarded<Tree_Id>, nullptr, "integer (owner id)");
  t.Add("BTEnv")
      .Function("new", Guarded<Env_new>, "() -> BTEnv")
      .Method("Set", Guarded<Env_Set>, "(key, value)")
      .Method("Get", Guarded<Env_Get>, "(key) -> value | nil (\"NodePath\" as {nodeId})")
      .Method("ContainKey", Guarded<Env_ContainKey>, "(key) -> boolean")
      .Method("Remove", Guarded<Env_Remove>, "(key)");
}

}  // namespace OrvModel
