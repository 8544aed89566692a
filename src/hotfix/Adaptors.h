#pragma once

#include "hotfix/CrossBindingAdaptor.h"

#include <memory>
#include <string>

namespace OrvModel {

// The awaitable state machine: what the compiled form of an awaitable method implements.
class IAsyncStateMachine {
 public:
  virtual ~IAsyncStateMachine() = default;
  virtual void MoveNext() = 0;
  virtual void SetStateMachine(IAsyncStateMachine* stateMachine) = 0;
  virtual std::string ToString() = 0;
};

// What can be disposed.
class IDisposable {
 public:
  virtual ~IDisposable() = default;
  virtual void Dispose() = 0;
  virtual std::string ToString() = 0;
};

// Lets a module object act as an awaitable state machine: "MoveNext" and "SetStateMachine" are
// forwarded to the object's methods of those names, each looked up on first use. Together with
// Task.Run / task:Await() (LuaTask.h) this is the bridge between Lua coroutines and Task.
class IAsyncStateMachineClassInheritanceAdaptor : public CrossBindingAdaptor {
 public:
  class Adaptor : public IAsyncStateMachine {
   public:
    explicit Adaptor(std::shared_ptr<LuaRef> instance) : instance_(std::move(instance)) {}
    void MoveNext() override { moveNext_.Call(instance_); }
    void SetStateMachine(IAsyncStateMachine* stateMachine) override;
    std::string ToString() override { return ModuleObjectText(instance_); }
    const std::shared_ptr<LuaRef>& Instance() const { return instance_; }

   private:
    std::shared_ptr<LuaRef> instance_;
    ForwardedMethod moveNext_{"MoveNext", 0};
    ForwardedMethod setStateMachine_{"SetStateMachine", 1};
  };

  std::string BaseTypeName() const override { return "IAsyncStateMachine"; }
  std::shared_ptr<void> CreateInstance(std::shared_ptr<LuaRef> instance) const override {
    return std::make_shared<Adaptor>(std::move(instance));
  }
};

// Lets a module object act as a disposable: "Dispose" is forwarded the same way.
class IDisposableClassInheritanceAdaptor : public CrossBindingAdaptor {
 public:
  class Adaptor : public IDisposable {
   public:
    explicit Adaptor(std::shared_ptr<LuaRef> instance) : instance_(std::move(instance)) {}
    void Dispose() override { dispose_.Call(instance_); }
    std::string ToString() override { return ModuleObjectText(instance_); }

   private:
    std::shared_ptr<LuaRef> instance_;
    ForwardedMethod dispose_{"Dispose", 0};
  };

  std::string BaseTypeName() const override { return "IDisposable"; }
  std::shared_ptr<void> CreateInstance(std::shared_ptr<LuaRef> instance) const override {
    return std::make_shared<Adaptor>(std::move(instance));
  }
};

}  // namespace OrvModel
