#pragma once

#include "core/IStaticMethod.h"
#include "hotfix/AppDomain.h"
#include "hotfix/LuaRef.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace OrvModel {

// A static method of a module type: the type is found by full name when this is built (a missing
// type fails here); the method by name and parameter count on the first Run, which loads the
// type's file. The argument array `param` is allocated once and shared by every call: Run(a) on a
// two-parameter method leaves the second argument as the previous call left it. Not re-entrant.
class ILStaticMethod : public IStaticMethod {
 public:
  ILStaticMethod(std::shared_ptr<AppDomain> appDomain, std::string typeName, std::string methodName, int paramsCount);

  void Run() override;
  void Run(std::any a) override;
  void Run(std::any a, std::any b) override;
  void Run(std::any a, std::any b, std::any c) override;

  // The arguments of the last call (and of the next, where it gives fewer).
  const std::vector<std::any>& Params() const { return param; }

 private:
  void Set(size_t index, std::any value);
  void Invoke();
  void Resolve();

  std::weak_ptr<AppDomain> appDomain;
  std::string typeName_;
  std::string methodName_;
  LuaRef method;
  std::vector<std::any> param;
};

}  // namespace OrvModel
