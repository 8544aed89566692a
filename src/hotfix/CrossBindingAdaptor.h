#pragma once

#include "core/Object.h"
#include "hotfix/LuaBinding.h"
#include "hotfix/LuaRef.h"

#include <memory>
#include <string>

namespace OrvModel {

// Base of the adaptors: names the native interface and makes, for a module object (a Lua table
// whose methods implement the interface), the native object that forwards to it.
class CrossBindingAdaptor : public Object {
 public:
  // The native interface's name, as the module names it ("IAsyncStateMachine").
  virtual std::string BaseTypeName() const = 0;
  // The native object forwarding to the module object `instance`.
  virtual std::shared_ptr<void> CreateInstance(std::shared_ptr<LuaRef> instance) const = 0;
};

// Forwards one named method of a module object: looked up on first use, then kept.
class ForwardedMethod {
 public:
  explicit ForwardedMethod(const char* name, int parameters) : name_(name), parameters_(parameters) {}
  // Calls the method with the module object as self and `args` pushed by `push`; throws
  // HotfixException when the object has no such method.
  void Call(const std::shared_ptr<LuaRef>& instance, const std::function<int(lua_State*)>& push = {});
  bool Resolved() const { return resolved_.IsSet(); }

 private:
  const char* name_;
  int parameters_;
  LuaRef resolved_;
};

// The text form of a module object: its "ToString" method if it has one, else its type's full
// name (the `__name` field of the object or of its class table), else "table".
std::string ModuleObjectText(const std::shared_ptr<LuaRef>& instance);

}  // namespace OrvModel
