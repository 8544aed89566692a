#pragma once

#include "core/Exception.h"
#include "core/IEvent.h"
#include "core/TypeInfo.h"

#include <any>

namespace OrvModel {

namespace Detail {

// Reads an event argument as A; a wrong type names both types.
template <class A>
A EventArgument(const std::any& value) {
  if (const A* typed = std::any_cast<A>(&value)) return *typed;
  throw InvalidOperationException("event argument is " + SimpleTypeName(value.type()) +
                                  ", the handler expects " + SimpleTypeName(typeid(A)));
}

}  // namespace Detail

// Base of an event handler with arguments A... (0 to 3): Run(a...) is called by the Handle of
// the same arity; the other arities raise "not implemented".
template <class... A>
class AEvent : public IEvent {
  static_assert(sizeof...(A) <= 3, "an event handler takes at most three arguments");

 public:
  void Handle() override { Dispatch(); }
  void Handle(const std::any& a) override { Dispatch(a); }
  void Handle(const std::any& a, const std::any& b) override { Dispatch(a, b); }
  void Handle(const std::any& a, const std::any& b, const std::any& c) override { Dispatch(a, b, c); }

  virtual void Run(A... a) = 0;

 private:
  template <class... Any>
  void Dispatch(const Any&... values) {
    if constexpr (sizeof...(Any) == sizeof...(A)) {
      Run(Detail::EventArgument<A>(values)...);
    } else {
      throw NotImplementedException();
    }
  }
};

}  // namespace OrvModel
