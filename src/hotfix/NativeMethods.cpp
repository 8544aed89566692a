/*
 * Keeps a process-wide table of callable native methods, keyed by type address and method name,
 * and runs them with type-erased arguments. A method has to be registered before a wrapper for it
 * is constructed, because the wrapper looks it up once and keeps a pointer to the table entry.
 * Each wrapper then fills its own argument array and calls through that pointer, while
 * MethodInfoHelper takes an entry directly and checks the argument count on every call.
 */
#include "hotfix/NativeMethods.h"

#include "core/Exception.h"

#include <map>
#include <utility>

namespace OrvModel {

namespace {

// Built on first use, so registration also works during static initialisation. Map nodes do not
// move, so pointers to entries stay valid while more methods are added.
std::map<std::pair<const TypeInfo*, std::string>, MethodInfo, std::less<>>& Table() {
  static std::map<std::pair<const TypeInfo*, std::string>, MethodInfo, std::less<>> table;
  return table;
}

// Turns a missing name or a static/instance mismatch into an exception, so a constructed wrapper
// holds a usable entry.
const MethodInfo& Require(const TypeInfo& type, std::string_view name, bool wantStatic) {
  const MethodInfo* method = NativeMethods::Find(type, name);
  if (method == nullptr) throw KeyNotFoundException(type.FullName() + " has no public method " + std::string(name));
  if (method->isStatic != wantStatic) {
    throw ArgumentException(type.FullName() + "." + std::string(name) + (wantStatic ? " is not static" : " is static"));
  }
  return *method;
}

void SetParam(std::vector<std::any>& param, size_t index, std::any value, const MethodInfo& method) {
  if (index >= param.size()) {
    throw ArgumentException("index out of range: " + method.name + " takes " + std::to_string(param.size()) + " arguments");
  }
  param[index] = std::move(value);
}

}  // namespace

void NativeMethods::Register(MethodInfo method) {
  if (method.declaringType == nullptr || !method.call) throw ArgumentException("a native method needs a type and a call");
  // The name is copied into the key because `method` is moved into the table next. Replacing an
  // entry assigns into its node, so existing pointers see the new method.
  auto key = std::make_pair(method.declaringType, method.name);
  Table()[std::move(key)] = std::move(method);
}

const MethodInfo* NativeMethods::Find(const TypeInfo& type, std::string_view name) {
  const auto found = Table().find(std::make_pair(&type, std::string(name)));
  return found == Table().end() ? nullptr : &found->second;
}

std::any MethodInfoHelper::Run(const MethodInfo& methodInfo, const std::any& obj, std::span<const std::any> param) {
  if (!methodInfo.isStatic) {
    if (static_cast<int>(param.size()) != methodInfo.parameterCount) {
      throw ArgumentException(methodInfo.name + " takes " + std::to_string(methodInfo.parameterCount) + " arguments");
    }
    return methodInfo.call(obj, param);
  }
  // Here `obj` counts as an argument: a static method with two parameters needs exactly one
  // element in `param`.
  std::vector<std::any> args;
  args.reserve(param.size() + 1);
  args.push_back(obj);
  args.insert(args.end(), param.begin(), param.end());
  if (static_cast<int>(args.size()) != methodInfo.parameterCount) {
    throw ArgumentException(methodInfo.name + " takes " + std::to_string(methodInfo.parameterCount) + " arguments");
  }
  return methodInfo.call(std::any(), args);
}

// `methodInfo` is declared before `param` and so initialised first; the array size is read through
// it.
ReflectedStaticMethod::ReflectedStaticMethod(const TypeInfo& type, std::string_view methodName)
    : methodInfo(&Require(type, methodName, true)), param(static_cast<size_t>(methodInfo->parameterCount)) {}

void ReflectedStaticMethod::Set(size_t index, std::any value) { SetParam(param, index, std::move(value), *methodInfo); }
void ReflectedStaticMethod::Run() { methodInfo->call(std::any(), param); }
void ReflectedStaticMethod::Run(std::any a) {
  Set(0, std::move(a));
  Run();
}
void ReflectedStaticMethod::Run(std::any a, std::any b) {
  Set(0, std::move(a));
  Set(1, std::move(b));
  Run();
}
void ReflectedStaticMethod::Run(std::any a, std::any b, std::any c) {
  Set(0, std::move(a));
  Set(1, std::move(b));
  Set(2, std::move(c));
  Run();
}

// Members initialise in declaration order, so the instance is created before the name is looked
// up.
ReflectedInstanceMethod::ReflectedInstanceMethod(const TypeInfo& type, std::string_view methodName)
    : obj(type.Create()), methodInfo(&Require(type, methodName, false)),
      param(static_cast<size_t>(methodInfo->parameterCount)) {}

void ReflectedInstanceMethod::Set(size_t index, std::any value) { SetParam(param, index, std::move(value), *methodInfo); }
void ReflectedInstanceMethod::Run() { methodInfo->call(obj, param); }
void ReflectedInstanceMethod::Run(std::any a) {
  Set(0, std::move(a));
  Run();
}
void ReflectedInstanceMethod::Run(std::any a, std::any b) {
  Set(0, std::move(a));
  Set(1, std::move(b));
  Run();
}
void ReflectedInstanceMethod::Run(std::any a, std::any b, std::any c) {
  Set(0, std::move(a));
  Set(1, std::move(b));
  Set(2, std::move(c));
  Run();
}

}  // namespace OrvModel
