#pragma once

#include "core/Object.h"

#include <any>

namespace OrvModel {

// A handler of named events; the arguments are untyped values.
class IEvent : public virtual Object {
 public:
  virtual void Handle() = 0;
  virtual void Handle(const std::any& a) = 0;
  virtual void Handle(const std::any& a, const std::any& b) = 0;
  virtual void Handle(const std::any& a, const std::any& b, const std::any& c) = 0;
};

}  // namespace OrvModel
