#pragma once

#include <any>

namespace OrvModel {

// A static method that can be called with up to three untyped arguments. Implementations keep
// one argument array between calls, so a method object is not re-entrant.
class IStaticMethod {
 public:
  virtual ~IStaticMethod() = default;
  virtual void Run() = 0;
  virtual void Run(std::any a) = 0;
  virtual void Run(std::any a, std::any b) = 0;
  virtual void Run(std::any a, std::any b, std::any c) = 0;
};

// A method called on an instance that the implementation holds, with up to three untyped
// arguments; not re-entrant either.
class IInstanceMethod {
 public:
  virtual ~IInstanceMethod() = default;
  virtual void Run() = 0;
  virtual void Run(std::any a) = 0;
  virtual void Run(std::any a, std::any b) = 0;
  virtual void Run(std::any a, std::any b, std::any c) = 0;
};

}  // namespace OrvModel
