#pragma once

#include "core/IEvent.h"

#include <any>
#include <functional>
#include <vector>

namespace OrvModel {

// A handler that forwards every arity to one callback with the arguments as a list; the list is
// one reused vector (the callback must not keep a reference to it).
class EventProxy : public IEvent {
 public:
  using Callback = std::function<void(std::vector<std::any>&)>;

  explicit EventProxy(Callback action) : action(std::move(action)) {}

  void Handle() override { Call(); }
  void Handle(const std::any& a) override { Call(a); }
  void Handle(const std::any& a, const std::any& b) override { Call(a, b); }
  void Handle(const std::any& a, const std::any& b, const std::any& c) override { Call(a, b, c); }

  Callback action;
  std::vector<std::any> param;

 private:
  template <class... Any>
  void Call(const Any&... values) {
    param.clear();
    (param.push_back(values), ...);
    if (action) action(param);
  }
};

}  // namespace OrvModel
