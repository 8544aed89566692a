// The direct-call bindings of content and configuration: bundles and assets, scene objects and
// their named parts, downloads, the global configuration.

#include "config/GlobalConfigComponent.h"
#include "content/ResourcesComponent.h"
#include "content/SceneObjectHelper.h"
#include "content/WebRequestAsync.h"
#include "hotfix/Bindings.h"
#include "hotfix/LuaCallbacks.h"
#include "hotfix/LuaTask.h"
#include "platform/engine/content/TextAsset.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/SceneObjectTemplate.h"
#include "platform/engine/web/WebRequest.h"

namespace OrvModel {

namespace {

using namespace Lua;


// Chooses the Lua class from the dynamic type, trying SceneObject first and Asset second. A null
// pointer fails both casts, as does any other kind of object, and the script then gets nil. Each
// successful cast shares ownership with the argument.
void PushEngineObject(lua_State* L, const std::shared_ptr<Engine::EngineObject>& object) {
  if (auto scene = std::dynamic_pointer_cast<Engine::SceneObject>(object)) {
    PushShared(L, std::move(scene), ORV_CLASS("SceneObject"));
  } else if (auto asset = std::dynamic_pointer_cast<Engine::Asset>(object)) {
    PushShared(L, std::move(asset), ORV_CLASS("Asset"));
  } else {
    lua_pushnil(L);
  }
}

// Index 1 is the self of a colon call, so the script's own arguments start at index 2.
ResourcesComponent* SelfResources(lua_State* L) { return CheckObject<ResourcesComponent>(L, 1, ORV_CLASS("ResourcesComponent")); }
int Resources_LoadBundle(lua_State* L) { return SelfResources(L)->LoadBundle(CheckString(L, 2)), 0; }
int Resources_UnloadBundle(lua_State* L) { return SelfResources(L)->UnloadBundle(CheckString(L, 2)), 0; }
int Resources_GetAsset(lua_State* L) {
  PushShared(L, SelfResources(L)->GetAsset(CheckString(L, 2), CheckString(L, 3)), ORV_CLASS("Asset"));
  return 1;
}
// The load is handed to the script as a task to await. EraseResult brings a task with its own
// result type to the form that PushTask takes, as it also does for downloads and timers.
int Resources_LoadBundleAsync(lua_State* L) {
  PushTask(L, EraseResult(SelfResources(L)->LoadBundleAsync(CheckString(L, 2))));
  return 1;
}

// Returns a shared_ptr and not a raw pointer, so the asset is held while the caller works on it
// and the casts below can share its ownership.
std::shared_ptr<Engine::Asset> SelfAsset(lua_State* L) { return CheckShared<Engine::Asset>(L, 1, ORV_CLASS("Asset")); }
int Asset_Name(lua_State* L) { return lua_pushstring(L, SelfAsset(L)->Name().c_str()), 1; }
int Asset_Text(lua_State* L) {
  auto text = std::dynamic_pointer_cast<Engine::TextAsset>(SelfAsset(L));
  // An asset of another kind is no error here: its Text is nil, so a script can use this to tell
  // text assets from others.
  if (text == nullptr) return lua_pushnil(L), 1;
  // Pushed with an explicit length, so zero bytes inside the text do not cut it short.
  lua_pushlstring(L, text->text().data(), text->text().size());
  return 1;
}
int Asset_Instantiate(lua_State* L) {
  auto original = std::dynamic_pointer_cast<Engine::SceneObjectTemplate>(SelfAsset(L));
  // Unlike Text, asking for a copy of the wrong kind of asset raises an error, since there is no
  // object to give back.
  if (original == nullptr) luaL_error(L, "the asset is not a scene-object template");
  Engine::SceneObject* copy = Engine::SceneObject::Instantiate(*original);
  // Instantiate returns a raw pointer, while PushShared needs a shared_ptr; locking the object's
  // own weak handle gives one that shares the existing ownership instead of starting a second.
  PushShared(L, copy->WeakHandle().lock(), ORV_CLASS("SceneObject"));
  return 1;
}

// A script can hold the userdata of a scene object that has since been destroyed, so having the
// C++ object is not enough and IsAlive is asked too. The name is still read from the destroyed
// object for the message. The index parameter lets SceneObject_Create check its parent argument
// the same way.
std::shared_ptr<Engine::SceneObject> SelfObject(lua_State* L, int index = 1) {
  auto object = CheckShared<Engine::SceneObject>(L, index, ORV_CLASS("SceneObject"));
  if (!object->IsAlive()) luaL_error(L, "the scene object '%s' was destroyed", object->Name().c_str());
  return object;
}
int SceneObject_Name(lua_State* L) { return lua_pushstring(L, SelfObject(L)->Name().c_str()), 1; }
int SceneObject_FindChild(lua_State* L) {
  Engine::SceneObject* child = SelfObject(L)->FindChild(CheckString(L, 2));
  // A missing child is nil and not an error, so scripts can probe for optional parts.
  if (child == nullptr) return lua_pushnil(L), 1;
  PushShared(L, child->WeakHandle().lock(), ORV_CLASS("SceneObject"));
  return 1;
}
int SceneObject_Destroy(lua_State* L) {
  // Uses CheckShared and not SelfObject on purpose of the result: destroying an object that is
  // already gone does nothing, where SelfObject would raise an error. The local shared_ptr also
  // holds the object during Destroy.
  auto object = CheckShared<Engine::SceneObject>(L, 1, ORV_CLASS("SceneObject"));
  if (object->IsAlive()) Engine::SceneObject::Destroy(object.get());
  return 0;
}
// Called without a self, so the path is argument 1. No match gives nil.
int SceneObject_Find(lua_State* L) {
  Engine::SceneObject* found = Engine::SceneObject::Find(CheckString(L, 1));
  if (found == nullptr) return lua_pushnil(L), 1;
  PushShared(L, found->WeakHandle().lock(), ORV_CLASS("SceneObject"));
  return 1;
}
int SceneObject_Create(lua_State* L) {
  const std::string name = CheckString(L, 1);
  // A slash separates the parts of a path such as "/Absolute/Path", so a name like "A/B" would
  // read as two parts. Both it and the empty name are refused before anything is created.
  if (name.empty() || name.find('/') != std::string::npos) luaL_argerror(L, 1, "a scene object name is not empty and has no '/'");
  Engine::SceneObject* parent = nullptr;
  // An absent second argument and an explicit nil both mean no parent. A destroyed parent is an
  // error, raised by SelfObject.
  if (!lua_isnoneornil(L, 2)) {
    parent = SelfObject(L, 2).get();
  }
  Engine::SceneObject* created = Engine::SceneObject::Create(name, parent);
  PushShared(L, created->WeakHandle().lock(), ORV_CLASS("SceneObject"));
  return 1;
}
int SceneObjectHelper_Get(lua_State* L) {
  auto object = CheckShared<Engine::SceneObject>(L, 1, ORV_CLASS("SceneObject"));
  // Fetched as the common base type because a key may name an asset or a scene object;
  // PushEngineObject then picks the class the script sees.
  PushEngineObject(L, SceneObjectHelper::Get<Engine::EngineObject>(object.get(), CheckString(L, 2)));
  return 1;
}

WebRequestAsync* SelfWeb(lua_State* L) { return CheckObject<WebRequestAsync>(L, 1, ORV_CLASS("WebRequestAsync")); }
int Web_DownloadAsync(lua_State* L) {
  PushTask(L, EraseResult(SelfWeb(L)->DownloadAsync(CheckString(L, 2))));
  return 1;
}
int Web_Text(lua_State* L) {
  WebRequestAsync* self = SelfWeb(L);
  // Until there is a request object there is no text, and the script gets nil.
  if (self->Request == nullptr) return lua_pushnil(L), 1;
  const std::string text = self->Request->text();
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}
int Web_Progress(lua_State* L) { return lua_pushnumber(L, SelfWeb(L)->Progress()), 1; }

int GlobalConfig_Instance(lua_State* L) {
  PushComponent(L, GlobalConfigComponent::Instance);
  return 1;
}
// Builds a new table on each call, so a script that writes to it changes its own copy and not the
// configuration. Url is worked out by GetUrl at that moment, while the other three are copied from
// fields.
int GlobalConfig_GlobalProto(lua_State* L) {
  const auto& proto = CheckObject<GlobalConfigComponent>(L, 1, ORV_CLASS("GlobalConfigComponent"))->GlobalProto;
  lua_createtable(L, 0, 4);
  lua_pushstring(L, proto.BundleServerUrl.c_str());
  lua_setfield(L, -2, "BundleServerUrl");
  lua_pushstring(L, proto.Address.c_str());
  lua_setfield(L, -2, "Address");
  lua_pushstring(L, proto.BundleVersion.c_str());
  lua_setfield(L, -2, "BundleVersion");
  lua_pushstring(L, proto.GetUrl().c_str());
  lua_setfield(L, -2, "Url");
  return 1;
}

}  // namespace

namespace Lua {

// Null has to be caught before WeakHandle is called on it, and becomes nil.
void PushValue(lua_State* L, Engine::SceneObject* object) {
  if (object == nullptr) {
    lua_pushnil(L);
    return;
  }
  PushShared(L, object->WeakHandle().lock(), Class("SceneObject"));
}

}  // namespace Lua

void BindContent(BindingTable& t) {
  // The entry for Component is added by BindCore, so BindCore has to run on the same table before
  // this function.
  const auto* component = t.Find("Component");
  t.Add("ResourcesComponent", component, &TypeInfo::Of<ResourcesComponent>())
      .Method("LoadBundle", Guarded<Resources_LoadBundle>, "(bundleName)")
      .Method("LoadBundleAsync", Guarded<Resources_LoadBundleAsync>, "(bundleName) -> Task")
      .Method("UnloadBundle", Guarded<Resources_UnloadBundle>, "(bundleName)")
      .Method("GetAsset", Guarded<Resources_GetAsset>, "(bundleName, assetName) -> Asset");
  t.Add("Asset")
      .Property("Name", Guarded<Asset_Name>, nullptr, "string")
      .Property("Text", Guarded<Asset_Text>, nullptr, "string | nil (text assets)")
      .Method("Instantiate", Guarded<Asset_Instantiate>, "() -> SceneObject (templates)");
  // Find and Create are called with a dot and have no self; the others act on an object. The
  // nullptr in the setter's place leaves Name without a setter.
  t.Add("SceneObject")
      .Function("Find", Guarded<SceneObject_Find>, "(\"/Absolute/Path\") -> SceneObject")
      .Function("Create", Guarded<SceneObject_Create>, "(name [, parent]) -> SceneObject")
      .Property("Name", Guarded<SceneObject_Name>, nullptr, "string")
      .Method("FindChild", Guarded<SceneObject_FindChild>, "(path) -> SceneObject")
      .Method("Destroy", Guarded<SceneObject_Destroy>, "()");
  t.Add("SceneObjectHelper").Function("Get", Guarded<SceneObjectHelper_Get>, "(sceneObject, key) -> Asset | SceneObject");
  t.Add("WebRequestAsync", component, &TypeInfo::Of<WebRequestAsync>())
      .Method("DownloadAsync", Guarded<Web_DownloadAsync>, "(url) -> Task<boolean>")
      .Method("Text", Guarded<Web_Text>, "() -> string")
      .Method("Progress", Guarded<Web_Progress>, "() -> number");
  t.Add("GlobalConfigComponent", component, &TypeInfo::Of<GlobalConfigComponent>())
      .StaticProperty("Instance", Guarded<GlobalConfig_Instance>, nullptr, "GlobalConfigComponent")
      .Method("GlobalProto", Guarded<GlobalConfig_GlobalProto>, "() -> {BundleServerUrl, Address, BundleVersion, Url}");
}

}  // namespace OrvModel
