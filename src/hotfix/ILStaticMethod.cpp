/*
 * Calls a static Lua function of a module type through a fixed argument array. Each Run stores its
 * arguments with Set and goes to Invoke, which has Resolve find the function the first time and
 * keeps the reference. The domain is held weakly, so a call after it is gone throws instead of
 * keeping it alive.
 */
#include "hotfix/ILStaticMethod.h"

#include "core/Exception.h"
#include "hotfix/HotfixException.h"
#include "hotfix/LuaBinding.h"

namespace OrvModel {

ILStaticMethod::ILStaticMethod(std::shared_ptr<AppDomain> domain, std::string typeName, std::string methodName,
                               int paramsCount)
    : appDomain(domain), typeName_(std::move(typeName)), methodName_(std::move(methodName)),
      param(static_cast<size_t>(paramsCount < 0 ? 0 : paramsCount)) {
  if (!domain) throw ArgumentException("ILStaticMethod needs an interpreter domain");
  if (domain->FindType(typeName_) == nullptr) {
    throw HotfixException("the gameplay module has no type \"" + typeName_ + "\"");
  }
}

void ILStaticMethod::Set(size_t index, std::any value) {
  if (index >= param.size()) {
    throw ArgumentException("index out of range: " + typeName_ + "." + methodName_ + " takes " +
                            std::to_string(param.size()) + " arguments");
  }
  param[index] = std::move(value);
}

void ILStaticMethod::Run() { Invoke(); }
void ILStaticMethod::Run(std::any a) {
  Set(0, std::move(a));
  Invoke();
}
// The first argument is already stored when the second is rejected, so a failed call can still
// change what the next one passes.
void ILStaticMethod::Run(std::any a, std::any b) {
  Set(0, std::move(a));
  Set(1, std::move(b));
  Invoke();
}
void ILStaticMethod::Run(std::any a, std::any b, std::any c) {
  Set(0, std::move(a));
  Set(1, std::move(b));
  Set(2, std::move(c));
  Invoke();
}

void ILStaticMethod::Resolve() {
  auto domain = appDomain.lock();
  if (!domain) throw HotfixException("the gameplay module is unloaded");
  lua_State* L = domain->Running();
  domain->PushType(L, typeName_);
  const int type = lua_getfield(L, -1, methodName_.c_str());
  bool matches = type == LUA_TFUNCTION;
  if (matches) {
    lua_Debug info;
    // lua_getinfo with ">" pops the function it inspects, so it gets a copy and the original stays
    // for the LuaRef.
    lua_pushvalue(L, -1);
    lua_getinfo(L, ">u", &info);
    // With two arguments, function(a, b) and function(a, ...) match, but function(a) does not. A
    // method declared with a colon counts its self as a parameter.
    matches = info.nparams == param.size() || (info.isvararg && info.nparams <= param.size());
  }
  if (matches) method = LuaRef(L, -1);
  // Removes the type and the field before the throw, so the stack is balanced either way.
  lua_pop(L, 2);
  if (!matches) {
    throw HotfixException("the gameplay module type \"" + typeName_ + "\" has no static method \"" + methodName_ +
                          "\" taking " + std::to_string(param.size()) + " parameters");
  }
}

void ILStaticMethod::Invoke() {
  if (!method.IsSet()) Resolve();
  auto domain = appDomain.lock();
  if (!domain) throw HotfixException("the gameplay module is unloaded");
  lua_State* L = domain->Running();
  method.Push(L);
  // Passes the whole array, including slots this Run did not set.
  for (const auto& value : param) Lua::PushAny(L, value);
  domain->Call(L, static_cast<int>(param.size()), 0, typeName_ + "." + methodName_);
}

}  // namespace OrvModel
