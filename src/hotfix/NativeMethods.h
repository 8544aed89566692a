#pragma once

#include "core/IStaticMethod.h"
#include "core/Object.h"
#include "core/TypeInfo.h"

#include <any>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace OrvModel {

// A native method callable by name: its declaring type, whether it is static, its parameter
// count and the call. An instance method receives the instance as `self`; a static one gets an
// empty `self`.
struct MethodInfo {
  using Call = std::function<std::any(const std::any& self, std::span<const std::any> args)>;
  const TypeInfo* declaringType = nullptr;
  std::string name;
  bool isStatic = false;
  int parameterCount = 0;
  Call call;
};

// The registry of named native methods that the reflected wrappers call. Main thread only.
class NativeMethods {
 public:
  // Adds a method (a later one of the same type and name replaces it).
  static void Register(MethodInfo method);
  // The public method of that name of the type, or null.
  static const MethodInfo* Find(const TypeInfo& type, std::string_view name);
};

// Invokes a native method: a static method receives `obj` as its first argument followed by
// `param` (the calling form of an extension method); an instance method is called on `obj` with
// `param`. The argument count must match the method's.
class MethodInfoHelper {
 public:
  static std::any Run(const MethodInfo& methodInfo, const std::any& obj, std::span<const std::any> param);
};

// A static native method found by type and name; its argument array is as long as the
// parameter list and shared between calls (not re-entrant).
class ReflectedStaticMethod : public IStaticMethod {
 public:
  ReflectedStaticMethod(const TypeInfo& type, std::string_view methodName);
  void Run() override;
  void Run(std::any a) override;
  void Run(std::any a, std::any b) override;
  void Run(std::any a, std::any b, std::any c) override;

 private:
  void Set(size_t index, std::any value);
  const MethodInfo* methodInfo;
  std::vector<std::any> param;
};

// An instance method called on an object made with the type's default constructor.
class ReflectedInstanceMethod : public IInstanceMethod {
 public:
  ReflectedInstanceMethod(const TypeInfo& type, std::string_view methodName);
  void Run() override;
  void Run(std::any a) override;
  void Run(std::any a, std::any b) override;
  void Run(std::any a, std::any b, std::any c) override;

  const Ref<Object>& Instance() const { return obj; }

 private:
  void Set(size_t index, std::any value);
  Ref<Object> obj;
  const MethodInfo* methodInfo;
  std::vector<std::any> param;
};

}  // namespace OrvModel
