/*
 * Backs UI forms with Lua tables: registration stores a type whose factory builds forms over the
 * table, and each form's lifecycle overrides look up and call that table's functions.
 */
#include "hotfix/LuaForm.h"

#include "hotfix/AppDomain.h"
#include "hotfix/HotfixException.h"
#include "hotfix/LuaBinding.h"
#include "ui/SUIInfoAttribute.h"

#include <map>

namespace OrvModel {

namespace {

// Form types by full name, for the life of the process.
std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>>& FormTypes() {
  static std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> types;
  return types;
}

}  // namespace

const TypeInfo& LuaForm::Register(const std::string& fullName, std::shared_ptr<LuaRef> table, const SUIInfoAttribute& info) {
  auto& slot = FormTypes()[fullName];
  // A repeated name reuses its TypeInfo, so pointers from earlier calls stay valid; only the
  // attributes and factory below change.
  if (!slot) {
    const size_t dot = fullName.find_last_of('.');
    // "Game.UI.Login" gets the short name "Login"; a name without a dot serves as both.
    slot = std::make_unique<TypeInfo>(dot == std::string::npos ? fullName : fullName.substr(dot + 1), fullName, TypeInfo::Factory());
  }
  slot->SetAttributes({std::make_shared<const SUIInfoAttribute>(info)});
  slot->SetFactory([table = std::move(table)]() -> Ref<Object> { return MakeRef<LuaForm>(table); });
  return *slot;
}

const TypeInfo* LuaForm::Find(std::string_view fullName) {
  const auto& types = FormTypes();
  const auto found = types.find(fullName);
  return found == types.end() ? nullptr : found->second.get();
}

void LuaForm::InitUI() { CallHook("InitUI", true); }

void LuaForm::Display() {
  BaseUIForms::Display();
  CallHook("OnDisplay", false);
}

void LuaForm::Hiding() {
  // Runs before the base step, the reverse of Display; if the hook throws, the base step is
  // skipped.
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
    // Dropping the table leaves one value, function or not, just as a non-table does, so the
    // single pop below balances both cases.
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
