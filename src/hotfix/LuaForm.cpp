#include "hotfix/LuaForm.h"

#include "hotfix/AppDomain.h"
#include "hotfix/HotfixException.h"
#include "hotfix/LuaBinding.h"
#include "ui/SUIInfoAttribute.h"

namespace OrvModel {

void LuaForm::Register(const TypeInfo& type, std::shared_ptr<LuaRef> table, const SUIInfoAttribute& info) {
  std::vector<std::shared_ptr<const Attribute>> attributes;
  for (const auto& attribute : type.Attributes()) {
    if (dynamic_cast<const SUIInfoAttribute*>(attribute.get()) == nullptr) attributes.push_back(attribute);
  }
  attributes.push_back(std::make_shared<const SUIInfoAttribute>(info));
  type.SetAttributes(std::move(attributes));
  type.SetFactory([table = std::move(table)]() -> Ref<Object> { return MakeRef<LuaForm>(table); });
}

void LuaForm::InitUI() { CallHook("InitUI", true); }

void LuaForm::Display() {
  BaseUIForms::Display();
  CallHook("OnDisplay", false);
}

void LuaForm::Hiding() {
  CallHook("OnHiding", false);
  BaseUIForms::Hiding();
}

void LuaForm::CallHook(const char* name, bool required) {
  AppDomain* domain = table_->Alive();
  if (domain == nullptr) throw HotfixException("the gameplay module of the form " + FormType().FullName() + " is unloaded");
  lua_State* L = domain->Running();
  luaL_checkstack(L, 4, "form hook");
  table_->Push(L);
  bool found = false;
  if (lua_type(L, -1) == LUA_TTABLE) {
    found = lua_getfield(L, -1, name) == LUA_TFUNCTION;
    lua_remove(L, -2);
  }
  if (!found) {
    lua_pop(L, 1);
    if (required) throw HotfixException("the form " + FormType().FullName() + " has no function " + name);
    return;
  }
  Lua::PushObject(L, this, Lua::Class("LuaForm"));
  domain->Call(L, 1, 0, FormType().FullName() + "." + name);
}

}  // namespace OrvModel
