#pragma once

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <string>
#include <utility>

namespace OrvModel {

// Base of every framework object: the two-step initialisation protocol, the JSON text form,
// and an intrusive reference count so that framework tables can share ownership cheaply.
// Framework objects live on the heap and are held through Ref<T>; the count is not atomic
// because every framework object belongs to the main thread.
namespace Detail {
// Shared by an object and its weak references; outlives the object while references remain.
struct WeakBlock {
  int32_t references = 1;  // the object's own, plus one per WeakRef
  bool alive = true;
};
inline void ReleaseWeakBlock(WeakBlock* block) noexcept {
  if (--block->references == 0) delete block;
}
}  // namespace Detail

class Object {
 public:
  Object() = default;
  // Copies are new objects: neither the reference count nor weak references are copied.
  Object(const Object&) noexcept {}
  Object& operator=(const Object&) noexcept { return *this; }
  virtual ~Object() {
    if (weak_ == nullptr) return;
    weak_->alive = false;
    Detail::ReleaseWeakBlock(weak_);
  }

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
  // Called when the last reference goes, and when only bookkeeping references (PinnedRef) are
  // left. Returning true means another owner took the object (a disposed component going back
  // to its pool); with no reference left, false deletes it.
  virtual bool KeepOnLastRelease() const noexcept { return false; }

 private:
  template <class T>
  friend class WeakRef;

  Detail::WeakBlock* WeakBlock() const {
    if (weak_ == nullptr) weak_ = new Detail::WeakBlock();
    return weak_;
  }

  friend void intrusive_ptr_add_ref(const Object* o) noexcept { ++o->refCount_; }
  friend void intrusive_ptr_release(const Object* o) noexcept {
    const int32_t left = --o->refCount_;
    if (left > o->pinned_) return;
    if (o->KeepOnLastRelease() || left != 0) return;
    delete o;
  }

  template <class T>
  friend class PinnedRef;

  mutable int32_t refCount_ = 0;
  // How many of the references are PinnedRefs.
  mutable int32_t pinned_ = 0;
  mutable Detail::WeakBlock* weak_ = nullptr;
};

// Non-owning reference to a framework object that reads as null once the object is gone.
template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(T* target) { reset(target); }  // NOLINT(google-explicit-constructor)
  WeakRef(const WeakRef& other) { Acquire(other.target_, other.block_); }
  WeakRef& operator=(const WeakRef& other) {
    if (this != &other) {
      Release();
      Acquire(other.target_, other.block_);
    }
    return *this;
  }
  ~WeakRef() { Release(); }

  // The object, or null when none was set or it has been destroyed.
  T* get() const { return block_ != nullptr && block_->alive ? target_ : nullptr; }
  void reset(T* target = nullptr) {
    Release();
    if (target != nullptr) Acquire(target, static_cast<const Object*>(target)->WeakBlock());
  }

 private:
  void Acquire(T* target, Detail::WeakBlock* block) {
    target_ = target;
    block_ = block;
    if (block_ != nullptr) ++block_->references;
  }
  void Release() {
    if (block_ != nullptr) Detail::ReleaseWeakBlock(block_);
    block_ = nullptr;
    target_ = nullptr;
  }

  T* target_ = nullptr;
  Detail::WeakBlock* block_ = nullptr;
};

// Shared owning reference to a framework object.
template <class T>
using Ref = boost::intrusive_ptr<T>;

// A reference held by bookkeeping tables (the event system's per-frame queues): it keeps the
// object alive, but it does not keep a disposed component from going back to its pool once
// every other reference has gone. Move-only.
template <class T>
class PinnedRef {
 public:
  PinnedRef() = default;
  explicit PinnedRef(T* target) : target_(target) {
    if (target_ == nullptr) return;
    intrusive_ptr_add_ref(target_);
    ++static_cast<const Object*>(target_)->pinned_;
  }
  PinnedRef(PinnedRef&& other) noexcept : target_(std::exchange(other.target_, nullptr)) {}
  PinnedRef& operator=(PinnedRef&& other) noexcept {
    if (this != &other) {
      Reset();
      target_ = std::exchange(other.target_, nullptr);
    }
    return *this;
  }
  PinnedRef(const PinnedRef&) = delete;
  PinnedRef& operator=(const PinnedRef&) = delete;
  ~PinnedRef() { Reset(); }

  T* get() const { return target_; }

 private:
  void Reset() noexcept {
    if (target_ == nullptr) return;
    T* target = std::exchange(target_, nullptr);
    --static_cast<const Object*>(target)->pinned_;
    intrusive_ptr_release(target);
  }

  T* target_ = nullptr;
};

// Creates a framework object on the heap and returns the first reference to it.
template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace OrvModel
