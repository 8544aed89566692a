/*
 * Carries native virtual calls over to methods of a Lua module object. The first call of a method
 * looks it up on the object, checks its parameter count and keeps a reference; later calls push
 * that reference and self, and go through AppDomain::Call. Objects are reached through their
 * domain, and one whose domain is gone raises HotfixException before anything is pushed.
 */
#include "hotfix/Adaptors.h"

#include "hotfix/HotfixException.h"

namespace OrvModel {

namespace {

std::shared_ptr<AppDomain> DomainOf(const std::shared_ptr<LuaRef>& instance) {
  auto domain = instance ? instance->Domain() : nullptr;
  if (!domain) throw HotfixException("the module object belongs to an unloaded gameplay module");
  return domain;
}

}  // namespace

void ForwardedMethod::Call(const std::shared_ptr<LuaRef>& instance, const std::function<int(lua_State*)>& push) {
  auto domain = DomainOf(instance);
  lua_State* L = domain->Running();
  if (!resolved_.IsSet()) {
    instance->Push(L);
    lua_getfield(L, -1, name_);
    bool found = lua_isfunction(L, -1);
    if (found) {
      // A method takes self and then its parameters.
      lua_Debug info;
      // The ">" form of lua_getinfo pops the function, so it gets a copy.
      lua_pushvalue(L, -1);
      lua_getinfo(L, ">u", &info);
      // With parameters_ = 1, function(self, x) has nparams 2 and fits, and so does function(self,
      // ...), with nparams 1 and varargs.
      found = info.nparams == parameters_ + 1 || (info.isvararg && info.nparams <= parameters_ + 1);
    }
    if (found) resolved_ = LuaRef(L, -1);
    lua_pop(L, 2);
    if (!found) {
      throw HotfixException("the module object " + ModuleObjectText(instance) + " has no method \"" + name_ + "\" taking " +
                            std::to_string(parameters_) + (parameters_ == 1 ? " parameter" : " parameters"));
    }
  }
  resolved_.Push(L);
  instance->Push(L);
  const int extra = push ? push(L) : 0;
  domain->Call(L, 1 + extra, 0, name_);
}

std::string ModuleObjectText(const std::shared_ptr<LuaRef>& instance) {
  auto domain = DomainOf(instance);
  lua_State* L = domain->Running();
  instance->Push(L);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return "module object";
  }
  lua_getfield(L, -1, "ToString");
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, -2);
    domain->Call(L, 1, 1, "ToString");
    std::string text = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "";
    lua_pop(L, 2);
    return text;
  }
  lua_pop(L, 1);
  lua_getfield(L, -1, "__name");
  std::string text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "table";
  lua_pop(L, 2);
  return text;
}

void IAsyncStateMachineClassInheritanceAdaptor::Adaptor::SetStateMachine(IAsyncStateMachine* stateMachine) {
  setStateMachine_.Call(instance_, [stateMachine](lua_State* L) {
    // A state machine that is not an Adaptor, null included, has no module object behind it and
    // reaches Lua as nil.
    auto* adaptor = dynamic_cast<Adaptor*>(stateMachine);
    if (adaptor != nullptr) {
      adaptor->Instance()->Push(L);
    } else {
      lua_pushnil(L);
    }
    return 1;
  });
}

}  // namespace OrvModel
