// The direct-call bindings of UI forms and of configuration: the form manager and its facade,
// forms written in the module (LuaForm), UI package loading, the busy indicator; configuration
// tables (records as Lua tables) and localized texts.

#include "config/ConfigComponent.h"
#include "config/IConfig.h"
#include "config/Language.h"
#include "config/LauguageMgr.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "hotfix/Bindings.h"
#include "hotfix/LuaCallbacks.h"
#include "hotfix/LuaForm.h"
#include "hotfix/LuaTask.h"
#include "platform/engine/content/Asset.h"
#include "platform/engine/scene/SceneObject.h"
#include "ui/LoadingCanvasController.h"
#include "ui/SUIInfoAttribute.h"
#include "ui/SUIManager.h"
#include "ui/UIHelper.h"
#include "ui/UIManagerComponent.h"
#include "ui/UIResourcesComponent.h"

namespace OrvModel {

namespace {

using namespace Lua;


// A form class: a module form by full name (registered with SUIManager.RegisterForm), or a
// bound native form class.
const TypeInfo* CheckFormType(lua_State* L, int index) {
  // Tests the exact type, since lua_isstring would also accept a number. Anything that is not a
  // string is handed to CheckType below.
  if (lua_type(L, index) == LUA_TSTRING) {
    // Looks among registered forms, so a module has to call RegisterForm before it uses the name
    // anywhere.
    const TypeInfo* type = LuaForm::Find(lua_tostring(L, index));
    if (type == nullptr) {
      luaL_argerror(L, index, (std::string(lua_tostring(L, index)) + " is not a registered form (SUIManager.RegisterForm)").c_str());
    }
    return type;
  }
  return CheckType(L, index);
}

// Gives a form to Lua under the class that fits its dynamic type; a null form becomes nil, which
// callers rely on for "not shown" and "failed".
void PushForm(lua_State* L, BaseUIForms* form) {
  if (form == nullptr) {
    lua_pushnil(L);
    return;
  }
  // The cast decides whether the module sees the LuaForm methods. A native form must go out as
  // BaseUIForms, because the LuaForm functions treat their object as a LuaForm.
  PushObject(L, form, dynamic_cast<LuaForm*>(form) != nullptr ? ORV_CLASS("LuaForm") : ORV_CLASS("BaseUIForms"));
}

void PushUiObject(lua_State* L, const std::shared_ptr<XUI::UIObject>& object) {
  // A UI object may still be referenced after its disposal, so a disposed one is reported as nil
  // just like a missing one.
  if (object == nullptr || object->isDisposed()) {
    lua_pushnil(L);
    return;
  }
  PushValue(L, object.get());
}

// Serves the SUIManager functions, which have no object argument. luaL_error does not return, so
// the dereference below is reached with an instance present.
UIManagerComponent& Manager(lua_State* L) {
  if (UIManagerComponent::Instance == nullptr) luaL_error(L, "no UIManagerComponent is awake");
  return *UIManagerComponent::Instance;
}

// --- Forms ----------------------------------------------------------------------------------

BaseUIForms* SelfForm(lua_State* L) { return CheckObject<BaseUIForms>(L, 1, ORV_CLASS("BaseUIForms")); }
// A click listener taking the event context: the module gets a copy whose StopPropagation is
// carried back; a module error is logged (file, line) and the click's caller goes on.
std::function<void(XUI::EventContext&)> ContextListener(std::function<void(std::shared_ptr<XUI::EventContext>)> callback,
                                                        const char* what) {
  // The label is captured as a bare pointer, so it has to outlive the listener. The callers here
  // pass string literals, which last for the whole program.
  return [callback = std::move(callback), what](XUI::EventContext& context) {
    // The copy is shared because the module may keep the context after the click, when the
    // caller's own context is gone.
    auto copy = std::make_shared<XUI::EventContext>(context);
    try {
      callback(copy);
    } catch (const HotfixException& e) {
      Log::Error(std::string(what) + ": " + e.Message());
    }
    // Runs after the catch as well, so a handler that stops propagation and then fails still stops
    // the click.
    if (copy->isStopped()) context.StopPropagation();
  };
}
LuaForm* SelfLuaForm(lua_State* L) { return CheckObject<LuaForm>(L, 1, ORV_CLASS("LuaForm")); }
int Form_GComponent(lua_State* L) { return PushUiObject(L, SelfForm(L)->GComponent()), 1; }
int Form_GObject(lua_State* L) { return PushUiObject(L, SelfForm(L)->GObject), 1; }
int Form_PakName(lua_State* L) { return lua_pushstring(L, SelfForm(L)->pakName.c_str()), 1; }
int Form_CmpName(lua_State* L) { return lua_pushstring(L, SelfForm(L)->cmpName.c_str()), 1; }
int Form_FormType(lua_State* L) { return PushType(L, &SelfForm(L)->FormType()), 1; }
int Form_HaveSendRPC(lua_State* L) { return lua_pushboolean(L, SelfForm(L)->HaveSendRPC), 1; }
// Works for native and module forms alike: it calls the static search with the form's own
// component as root, whereas LuaForm_GetGObj uses the method of LuaForm.
int Form_FindChild(lua_State* L) {
  BaseUIForms* self = SelfForm(L);
  return PushUiObject(L, BaseUIForms::GetGObj(CheckString(L, 2), self->GComponent())), 1;
}
int LuaForm_GetGObj(lua_State* L) { return PushUiObject(L, SelfLuaForm(L)->GetGObj(CheckString(L, 2))), 1; }
int LuaForm_Close(lua_State* L) { return SelfLuaForm(L)->Close(), 0; }
int LuaForm_Table(lua_State* L) {
  const LuaRef& table = SelfLuaForm(L)->Table();
  // A form made by a module that was unloaded since has no table in this one.
  if (table.Alive() != &AppDomain::Of(L)) luaL_error(L, "the form belongs to a gameplay module that is unloaded");
  // Pushes the referenced table itself, not a copy, so changes a module makes to it are seen by
  // other holders.
  table.Push(L);
  return 1;
}
int LuaForm_RegisterBtnEvent(lua_State* L) {
  LuaForm* self = SelfLuaForm(L);
  // The name is copied into a string before the handler is converted, so it does not depend on the
  // Lua stack afterwards.
  const std::string name = CheckString(L, 2);
  self->RegisterBtnEvent(name, ToAction(L, 3, "form button"));
  return 0;
}
int LuaForm_RegisterBtnEventWithContext(lua_State* L) {
  LuaForm* self = SelfLuaForm(L);
  const std::string name = CheckString(L, 2);
  // The module's handler takes a shared context while the native listener takes a reference;
  // ContextListener bridges the two.
  auto callback = ToCallback<void(std::shared_ptr<XUI::EventContext>)>(L, 3, "form button");
  if (!callback) luaL_argerror(L, 3, "a button handler is a function");
  // The type of the callable selects the overload of RegisterBtnEvent that passes a context,
  // unlike the plain action in LuaForm_RegisterBtnEvent.
  self->RegisterBtnEvent(name, ContextListener(std::move(callback), "form button"));
  return 0;
}
// Keeps the form and the request alive for the whole call.
Task<std::any> HeldFormCall(Ref<LuaForm> form, MessagePtr request) {
  // Both parameters are taken by value and so live in the coroutine frame. References would
  // dangle, since LuaForm_CallRPC returns to Lua before the response arrives.
  Task<MessagePtr> call = form->CallRPC(*request);
  MessagePtr response = co_await call;
  // PushTask is given tasks whose result type is erased. The any holds a MessagePtr even when the
  // response is null, so a null response differs from an empty any.
  co_return std::any(std::move(response));
}
int LuaForm_CallRPC(lua_State* L) {
  // Turns the raw pointer into an owning reference at once, before the coroutine is created and
  // takes it over.
  Ref<LuaForm> form(SelfLuaForm(L));
  MessagePtr request = CheckShared<IMessage>(L, 2, ORV_CLASS("Message"));
  PushTask(L, HeldFormCall(std::move(form), std::move(request)));
  return 1;
}

// --- UIManagerComponent, SUIManager ---------------------------------------------------------

UIManagerComponent* SelfManager(lua_State* L) { return CheckObject<UIManagerComponent>(L, 1, ORV_CLASS("UIManagerComponent")); }
int Manager_ShowUIForms(lua_State* L) {
  UIManagerComponent* self = SelfManager(L);
  // The returned reference is a temporary that lasts until the end of this statement, so the raw
  // pointer stays valid while PushForm runs. Failures are not caught here, in contrast to
  // SUIManager_AddUI.
  return PushForm(L, self->ShowUIForms(*CheckFormType(L, 2)).get()), 1;
}
int Manager_CloseUIForms(lua_State* L) {
  UIManagerComponent* self = SelfManager(L);
  return self->CloseUIForms(*CheckFormType(L, 2)), 0;
}
int Manager_GetUI(lua_State* L) {
  UIManagerComponent* self = SelfManager(L);
  // Searches the forms currently shown. A form that is cached but not shown gives nil, and nothing
  // is created by asking.
  return PushForm(L, self->_DicCurrentShowUIForms.Find(CheckFormType(L, 2))), 1;
}
int Manager_ShownCount(lua_State* L) { return lua_pushinteger(L, SelfManager(L)->GetDicCurrentShowUIFormsCount()), 1; }
int Manager_CachedCount(lua_State* L) { return lua_pushinteger(L, SelfManager(L)->GetDicAllUIFormsCount()), 1; }
int Manager_StackCount(lua_State* L) { return lua_pushinteger(L, SelfManager(L)->GetSatckCount()), 1; }

// Reads an optional field of the form descriptor and turns it into the enumeration by its position
// in the list, so "Window" becomes 2. The order has to match UIFormsType.
UIFormsType CheckFormsType(lua_State* L, int table) {
  static const char* const names[] = {"Normal", "Fixed", "Window", nullptr};
  // Pushes nil when the field is absent, and luaL_checkoption then uses "Normal". A text outside
  // the list raises an error.
  lua_getfield(L, table, "UIForms_Type");
  const int value = luaL_checkoption(L, -1, "Normal", names);
  // Removes the field's value again, so the helper leaves the stack as it found it; RegisterForm
  // depends on that.
  lua_pop(L, 1);
  return static_cast<UIFormsType>(value);
}
// Follows the same pattern for the show mode: "HideOther" is at 2, and the list has to keep the
// order of UIFormsShowMode.
UIFormsShowMode CheckShowMode(lua_State* L, int table) {
  static const char* const names[] = {"Normal", "ReverseChange", "HideOther", nullptr};
  lua_getfield(L, table, "UIForms_ShowMode");
  const int value = luaL_checkoption(L, -1, "Normal", names);
  lua_pop(L, 1);
  return static_cast<UIFormsShowMode>(value);
}
std::string FieldString(lua_State* L, int table, const char* name) {
  lua_getfield(L, table, name);
  // The exact type test refuses a number, which lua_tostring would otherwise convert to text. A
  // missing field is nil and raises the same error.
  if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "a form descriptor needs the text '%s'", name);
  // Copies the text before the pop, because Lua guarantees the pointer only while the string is on
  // the stack.
  std::string value = lua_tostring(L, -1);
  lua_pop(L, 1);
  return value;
}
bool FieldBool(lua_State* L, int table, const char* name, bool otherwise) {
  lua_getfield(L, table, name);
  // Only a missing field takes the default. An explicit false is kept, so FullScreen = false is
  // not turned back into true; other values follow Lua's rule, by which 0 counts as true.
  const bool value = lua_isnil(L, -1) ? otherwise : lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return value;
}
int SUIManager_RegisterForm(lua_State* L) {
  luaL_checktype(L, 1, LUA_TSTRING);
  AppDomain& domain = AppDomain::Of(L);
  // The module type has to be defined in this domain before it can be registered as a form.
  const TypeInfo* type = domain.FindType(lua_tostring(L, 1));
  if (type == nullptr) luaL_argerror(L, 1, (std::string("no module type ") + lua_tostring(L, 1)).c_str());
  luaL_checktype(L, 2, LUA_TTABLE);
  lua_getfield(L, 2, "sortLayer");
  // A missing sortLayer becomes 100. The pop that follows takes the value off before the other
  // fields are read.
  const lua_Integer sortLayer = luaL_optinteger(L, -1, 100);
  lua_pop(L, 1);
  // Checked on the 64-bit value before the cast below, which would otherwise silently change a
  // number such as 2^32 into 0.
  if (sortLayer < INT32_MIN || sortLayer > INT32_MAX) luaL_argerror(L, 2, "sortLayer is out of the 32-bit range");
  // The order in which constructor arguments are evaluated is not fixed. That does no harm, since
  // each helper reads by the descriptor's index and leaves the stack level.
  SUIInfoAttribute info(FieldString(L, 2, "pakName"), FieldString(L, 2, "cmpName"), static_cast<int32_t>(sortLayer),
                        FieldBool(L, 2, "FullScreen", true), FieldBool(L, 2, "NeedClearingStack", false), CheckFormsType(L, 2),
                        CheckShowMode(L, 2));
  domain.PushType(L, type->FullName());
  // Takes its reference from the type just pushed at -1, so it has to be made before the pop. The
  // shared pointer then passes to the registration.
  auto table = std::make_shared<LuaRef>(L, -1);
  lua_pop(L, 1);
  // The key is the type's full name as the domain reports it, whatever text was passed in. That is
  // the name to use with AddUI and ShowUIForms.
  LuaForm::Register(type->FullName(), std::move(table), info);
  return 0;
}
// The native facade's rule: a failure is logged (its full text) and the form is nil.
int SUIManager_AddUI(lua_State* L) {
  const TypeInfo* type = CheckFormType(L, 1);
  // The arguments and the manager are resolved outside the try block, so a wrong form name or a
  // missing manager raises a Lua error instead of being logged.
  UIManagerComponent& manager = Manager(L);
  // Declared before the try block so that it stays empty after a failure and PushForm turns it
  // into nil.
  Ref<BaseUIForms> form;
  try {
    form = manager.ShowUIForms(*type);
  } catch (...) {
    Log::Error(std::current_exception());
  }
  return PushForm(L, form.get()), 1;
}
// Follows the same split as AddUI: bad arguments raise, failures while closing are logged. It
// returns nothing, so the module cannot tell the two outcomes of closing apart.
int SUIManager_RemoveUI(lua_State* L) {
  const TypeInfo* type = CheckFormType(L, 1);
  UIManagerComponent& manager = Manager(L);
  try {
    manager.CloseUIForms(*type);
  } catch (...) {
    Log::Error(std::current_exception());
  }
  return 0;
}
int SUIManager_GetUI(lua_State* L) {
  const TypeInfo* type = CheckFormType(L, 1);
  // Reads the same collection of shown forms as Manager_GetUI, but raises an error when no manager
  // is awake.
  return PushForm(L, Manager(L)._DicCurrentShowUIForms.Find(type)), 1;
}
int SUIManager_ClearUI(lua_State*) { return SUIManager::ClearUI(), 0; }
int SUIManager_Tip(lua_State* L) { return SUIManager::Tip(CheckString(L, 1)), 0; }

// --- UIHelper, UIResourcesComponent, LoadingCanvasController --------------------------------

void PushEngineObject(lua_State* L, const std::shared_ptr<Engine::EngineObject>& object) {
  if (auto scene = std::dynamic_pointer_cast<Engine::SceneObject>(object)) {
    PushShared(L, std::move(scene), ORV_CLASS("SceneObject"));
  } else if (auto asset = std::dynamic_pointer_cast<Engine::Asset>(object)) {
    PushShared(L, std::move(asset), ORV_CLASS("Asset"));
  } else {
    lua_pushnil(L);
  }
}
int UIHelper_GetResourceURL(lua_State* L) {
  const std::string name = CheckString(L, 1);
  // A missing package name means "Resource", so one argument is enough for the common package.
  const std::string package = luaL_optstring(L, 2, "Resource");
  return lua_pushstring(L, UIHelper::GetResourceURL(name, package).c_str()), 1;
}
int UIHelper_LoadPackage(lua_State* L) {
  const std::string package = CheckString(L, 1);
  // Checked up front so that the module gets a clear error; otherwise the loader below would find
  // nothing.
  if (UIResourcesComponent::Instance == nullptr) luaL_error(L, "UIHelper.LoadPackage: no UIResourcesComponent is awake");
  // The loader captures nothing and looks up the instance at each request, so it holds no pointer
  // to a component that may have gone. Without an instance it answers null.
  UIHelper::LoadPackage(package, [](const std::string& name) -> std::shared_ptr<Engine::EngineObject> {
    return UIResourcesComponent::Instance != nullptr ? UIResourcesComponent::Instance->GetGObject(name) : nullptr;
  });
  return 0;
}
UIResourcesComponent* SelfUiResources(lua_State* L) { return CheckObject<UIResourcesComponent>(L, 1, ORV_CLASS("UIResourcesComponent")); }
int UiResources_Instance(lua_State* L) { return PushComponent(L, UIResourcesComponent::Instance), 1; }
int UiResources_GetGObject(lua_State* L) { return PushEngineObject(L, SelfUiResources(L)->GetGObject(CheckString(L, 2))), 1; }
int UiResources_GetCat(lua_State* L) { return PushEngineObject(L, SelfUiResources(L)->GetCat(CheckString(L, 2))), 1; }
// The task's own result type is erased so that PushTask can treat it like the others.
int UiResources_Load(lua_State* L) { return PushTask(L, EraseResult(SelfUiResources(L)->Load())), 1; }
// Gives Show and Hide a controller that is not null, or raises a Lua error.
LoadingCanvasController& Loading(lua_State* L) {
  if (LoadingCanvasController::instance == nullptr) luaL_error(L, "no LoadingCanvasController is awake");
  return *LoadingCanvasController::instance;
}
int Loading_Show(lua_State* L) { return Loading(L).showLoading(), 0; }
int Loading_Hide(lua_State* L) { return Loading(L).hideLoading(), 0; }
int Loading_IsShowing(lua_State* L) {
  // Does not go through Loading, so asking without a controller answers false instead of raising
  // an error.
  const auto* loading = LoadingCanvasController::instance;
  // Pointer tests come before the uses they protect. A pane that exists but has no parent is not
  // on display, so it counts as hidden.
  lua_pushboolean(L, loading != nullptr && loading->_modalWaitPane && !loading->_modalWaitPane->isDisposed() &&
                         loading->_modalWaitPane->parent() != nullptr);
  return 1;
}

// --- Configuration, localized texts ---------------------------------------------------------

ConfigComponent* SelfConfig(lua_State* L) { return CheckObject<ConfigComponent>(L, 1, ORV_CLASS("ConfigComponent")); }
// Searches the loaded tables by record name and accepts the short or the full form. If two types
// share a short name, the first in the container's order wins, so the full name is the exact
// choice.
const TypeInfo& CheckRecordType(lua_State* L, ConfigComponent* config, int index) {
  const std::string name = CheckString(L, index);
  for (const auto& [type, category] : config->allConfig) {
    if (type->Name() == name || type->FullName() == name) return *type;
  }
  luaL_error(L, "no configuration table of records '%s'", name.c_str());
  std::abort();  // luaL_error does not return
}
// A record as a Lua table, through its JSON form and JsonHelper.FromJson.
void PushRecord(lua_State* L, const Ref<IConfig>& record) {
  // A missing record becomes nil, which lets Config_Get answer for an unknown id without raising
  // an error.
  if (!record) {
    lua_pushnil(L);
    return;
  }
  const std::string text = record->ToString();
  // JsonHelper is looked up as a global at each call, so it has to exist in this Lua state by
  // then.
  lua_getglobal(L, "JsonHelper");
  lua_getfield(L, -1, "FromJson");
  // Drops the JsonHelper table from beneath the function. The stack then holds FromJson alone,
  // next FromJson and the text, and after the call one result.
  lua_remove(L, -2);
  lua_pushlstring(L, text.data(), text.size());
  // Takes one argument and leaves exactly one result, so both branches of this helper push one
  // value. The call is unprotected: an error in FromJson passes on to the caller.
  lua_call(L, 1, 1);
}
// Fetched from the scene at each call; unlike the other Instance properties here, it does not read
// a static pointer.
int Config_Instance(lua_State* L) { return PushComponent(L, Game::Scene()->GetComponent<ConfigComponent>()), 1; }
int Config_Get(lua_State* L) {
  ConfigComponent* self = SelfConfig(L);
  const TypeInfo& type = CheckRecordType(L, self, 2);
  // The record type was resolved first, so an unknown table raises an error, while an unknown id
  // in a known table ends as nil.
  return PushRecord(L, self->TryGet(type, CheckInt32(L, 3))), 1;
}
int Config_GetOne(lua_State* L) {
  ConfigComponent* self = SelfConfig(L);
  return PushRecord(L, self->GetOne(CheckRecordType(L, self, 2))), 1;
}
int Config_GetAll(lua_State* L) {
  ConfigComponent* self = SelfConfig(L);
  // The list is held locally for the whole loop, during which Lua code runs for every record.
  const auto records = self->GetAll(CheckRecordType(L, self, 2));
  lua_createtable(L, static_cast<int>(records.size()), 0);
  for (size_t i = 0; i < records.size(); ++i) {
    // Pushes one value per record, which leaves the result table at -2 for the store below. Every
    // call parses the records anew, so each result is a fresh set of tables.
    PushRecord(L, records[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}
int Config_Tables(lua_State* L) {
  ConfigComponent* self = SelfConfig(L);
  lua_createtable(L, static_cast<int>(self->allConfig.size()), 0);
  lua_Integer n = 0;
  for (const auto& [type, category] : self->allConfig) {
    // Lists short names, which CheckRecordType accepts, so an entry can be passed straight to Get,
    // GetOne or GetAll. The order is that of the container.
    lua_pushstring(L, type->Name().c_str());
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}
int Lauguage_ShowText(lua_State* L) {
  const std::string id = CheckString(L, 1);
  const std::optional<std::string> text = LauguageMgr::GetInstance().ShowText(id);
  // Separates an unknown id, which gives nil, from a known id whose text is empty, which gives an
  // empty string.
  if (!text) return lua_pushnil(L), 1;
  return lua_pushlstring(L, text->data(), text->size()), 1;
}
int Language_Current(lua_State* L) { return lua_pushstring(L, Language::Instance().currentLanguage.c_str()), 1; }
int Language_Languages(lua_State* L) {
  const auto& languages = Language::Instance().languages;
  // Copies the list into a new Lua array, so a module that edits it does not change the native
  // list.
  lua_createtable(L, static_cast<int>(languages.size()), 0);
  for (size_t i = 0; i < languages.size(); ++i) {
    lua_pushstring(L, languages[i].c_str());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}
int Language_LoadLanguageText(lua_State*) { return Language::Instance().LoadLanguageText(), 0; }

}  // namespace

void BindUi(BindingTable& t) {
  // Both entries serve as parents below, so Object and Component belong in the table before this
  // function runs.
  const auto* object = t.Find("Object");
  const auto* component = t.Find("Component");
  // The reference is kept because LuaForm names this entry as its parent further down; that fixes
  // the order of the two.
  auto& form = t.Add("BaseUIForms", object);
  form.Method("GComponent", Guarded<Form_GComponent>, "() -> UIComponent")
      .Method("GObject", Guarded<Form_GObject>, "() -> UIObject")
      .Method("FindChild", Guarded<Form_FindChild>, "(name) -> UIObject (depth first)")
      .Property("pakName", Guarded<Form_PakName>, nullptr, "string")
      .Property("cmpName", Guarded<Form_CmpName>, nullptr, "string")
      .Property("FormType", Guarded<Form_FormType>, nullptr, "Type")
      .Property("HaveSendRPC", Guarded<Form_HaveSendRPC>, nullptr, "boolean");
  // With the BaseUIForms entry as parent, the properties bound above need not be bound a second
  // time for module forms.
  t.Add("LuaForm", &form)
      .Method("GetGObj", Guarded<LuaForm_GetGObj>, "(name) -> UIObject")
      .Method("RegisterBtnEvent", Guarded<LuaForm_RegisterBtnEvent>, "(childName, function())")
      .Method("RegisterBtnEventWithContext", Guarded<LuaForm_RegisterBtnEventWithContext>, "(childName, function(EventContext))")
      .Method("CallRPC", Guarded<LuaForm_CallRPC>, "(request) -> Task<Message | nil>")
      .Method("Close", Guarded<LuaForm_Close>, "()")
      .Property("Table", Guarded<LuaForm_Table>, nullptr, "table (the module type)");
  // These are methods on a manager object, so the form argument is at index 2 and errors reach the
  // module.
  t.Add("UIManagerComponent", component, &TypeInfo::Of<UIManagerComponent>())
      .Method("ShowUIForms", Guarded<Manager_ShowUIForms>, "(formClass | moduleFormName) -> form")
      .Method("CloseUIForms", Guarded<Manager_CloseUIForms>, "(formClass | moduleFormName)")
      .Method("GetUI", Guarded<Manager_GetUI>, "(formClass | moduleFormName) -> form | nil (shown forms)")
      .Method("ShownCount", Guarded<Manager_ShownCount>, "() -> integer")
      .Method("CachedCount", Guarded<Manager_CachedCount>, "() -> integer")
      .Method("StackCount", Guarded<Manager_StackCount>, "() -> integer");
  // These are plain functions, called with a dot; their first argument is at index 1. They find
  // the manager themselves.
  t.Add("SUIManager")
      .Function("RegisterForm", Guarded<SUIManager_RegisterForm>,
                "(moduleTypeFullName, {pakName, cmpName [, sortLayer, FullScreen, NeedClearingStack, UIForms_Type, UIForms_ShowMode]})")
      .Function("AddUI", Guarded<SUIManager_AddUI>, "(formClass | moduleFormName) -> form | nil (failures logged)")
      .Function("RemoveUI", Guarded<SUIManager_RemoveUI>, "(formClass | moduleFormName)")
      .Function("GetUI", Guarded<SUIManager_GetUI>, "(formClass | moduleFormName) -> form | nil")
      .Function("ClearUI", Guarded<SUIManager_ClearUI>, "()")
      .Function("Tip", Guarded<SUIManager_Tip>, "(text)");
  t.Add("UIHelper")
      .Function("GetResourceURL", Guarded<UIHelper_GetResourceURL>, "(resourceName [, packageName = \"Resource\"]) -> string")
      .Function("LoadPackage", Guarded<UIHelper_LoadPackage>, "(packageName) (from the UI bundle)");
  t.Add("UIResourcesComponent", component, &TypeInfo::Of<UIResourcesComponent>())
      .StaticProperty("Instance", Guarded<UiResources_Instance>, nullptr, "UIResourcesComponent")
      .Method("GetGObject", Guarded<UiResources_GetGObject>, "(name) -> Asset | SceneObject")
      .Method("GetCat", Guarded<UiResources_GetCat>, "(name) -> Asset (skeleton data)")
      .Method("Load", Guarded<UiResources_Load>, "() -> Task");
  // Has functions only and no parent or TypeInfo, since modules are not given the controller
  // object itself.
  t.Add("LoadingCanvasController")
      .Function("Show", Guarded<Loading_Show>, "()")
      .Function("Hide", Guarded<Loading_Hide>, "()")
      .Function("IsShowing", Guarded<Loading_IsShowing>, "() -> boolean");
  // Record types are named by text in these methods, not by a bound class.
  t.Add("ConfigComponent", component, &TypeInfo::Of<ConfigComponent>())
      .StaticProperty("Instance", Guarded<Config_Instance>, nullptr, "ConfigComponent")
      .Method("Get", Guarded<Config_Get>, "(recordType, id) -> table | nil")
      .Method("GetOne", Guarded<Config_GetOne>, "(recordType) -> table | nil")
      .Method("GetAll", Guarded<Config_GetAll>, "(recordType) -> {table}")
      .Method("Tables", Guarded<Config_Tables>, "() -> {recordType}");
  t.Add("LauguageMgr").Function("ShowText", Guarded<Lauguage_ShowText>, "(textId) -> string | nil");
  t.Add("Language")
      .Function("Current", Guarded<Language_Current>, "() -> string")
      .Function("Languages", Guarded<Language_Languages>, "() -> {string}")
      .Function("LoadLanguageText", Guarded<Language_LoadLanguageText>, "()");
}

}  // namespace OrvModel
