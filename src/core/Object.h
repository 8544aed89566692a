#pragma once

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <string>

namespace OrvModel {

// Base of every framework object: the two-step initialisation protocol, the JSON text form,
// and an intrusive reference count so that framework tables can share ownership cheaply.
// Framework objects live on the heap and are held through Ref<T>; the count is not atomic
// because every framework object belongs to the main thread.
class Object {
 public:
  Object() = default;
  // Copies are new objects: the reference count is never copied.
  Object(const Object&) noexcept {}
  Object& operator=(const Object&) noexcept { return *this; }
  virtual ~Object() = default;

  // The object's text form: its JSON text. Types with described members override it with
  // ORV_OBJECT_TO_JSON() (JsonHelper.h); an object without members is "{}".
  virtual std::string ToString() const { return "{}"; }
  // Called before reading the object's fields; does nothing here.
  virtual void BeginInit() {}
  // Called by the JSON reader after the object was read; does nothing here.
  virtual void EndInit() {}

 protected:
  // Number of references held; 0 for an object that no Ref has taken over (on the stack, or
  // not yet handed to a Ref).
  int32_t UseCount() const noexcept { return refCount_; }

 private:
  friend void intrusive_ptr_add_ref(const Object* o) noexcept { ++o->refCount_; }
  friend void intrusive_ptr_release(const Object* o) noexcept {
    if (--o->refCount_ == 0) delete o;
  }

  mutable int32_t refCount_ = 0;
};

// Shared owning reference to a framework object.
template <class T>
using Ref = boost::intrusive_ptr<T>;

// Creates a framework object on the heap and returns the first reference to it.
template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace OrvModel
