#pragma once

#include "core/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace OrvModel {

// Base of the marker attributes that registration attaches to a type
// (ObjectSystemAttribute, EventAttribute, and the markers of other subsystems).
class Attribute {
 public:
  virtual ~Attribute() = default;
};

// Descriptor of one type known to the framework: simple and full name, identity, a factory
// using the default constructor, and the attribute entries given at module registration.
// One descriptor exists per native type (TypeInfo::Of<T>()); its address is the type's handle,
// so per-type tables key on `const TypeInfo*`.
class TypeInfo {
 public:
  using Factory = std::function<Ref<Object>()>;

  // The descriptor of native type T (created on first use, then kept for the process).
  template <class T>
  static const TypeInfo& Of();
  // The descriptor of the type with this identity; creates a factory-less one if T was never named.
  static const TypeInfo& Of(const std::type_info& type);
  // The descriptor of an object's dynamic type.
  static const TypeInfo& OfObject(const Object& object) { return Of(typeid(object)); }

  // A descriptor for a type that has no native identity (types of a scripted module).
  TypeInfo(std::string name, std::string fullName, Factory factory);

  TypeInfo(const TypeInfo&) = delete;
  TypeInfo& operator=(const TypeInfo&) = delete;

  // Simple name, without namespaces ("TimerComponent").
  const std::string& Name() const { return name_; }
  // Namespace-qualified name with dots ("OrvModel.TimerComponent").
  const std::string& FullName() const { return fullName_; }
  // Native identity; typeid(void) for types without one.
  std::type_index Identity() const { return identity_; }

  // Whether Create() can make an instance.
  bool CanCreate() const { return static_cast<bool>(factory_); }
  // A new instance made with the default constructor; fails when the type has no factory.
  Ref<Object> Create() const;

  // Attribute entries, in declaration order, as set by the last module registration.
  const std::vector<std::shared_ptr<const Attribute>>& Attributes() const { return attributes_; }
  // Replaces the attribute entries (module registration; idempotent on reload).
  void SetAttributes(std::vector<std::shared_ptr<const Attribute>> attributes) const {
    attributes_ = std::move(attributes);
  }
  // The attributes of kind A, in declaration order.
  template <class A>
  std::vector<const A*> GetAttributes() const {
    std::vector<const A*> result;
    for (const auto& a : attributes_) {
      if (const auto* typed = dynamic_cast<const A*>(a.get())) result.push_back(typed);
    }
    return result;
  }
  // Whether at least one attribute of kind A is attached.
  template <class A>
  bool HasAttribute() const {
    for (const auto& a : attributes_) {
      if (dynamic_cast<const A*>(a.get())) return true;
    }
    return false;
  }

  // Replaces the factory (scripted types, tests).
  void SetFactory(Factory factory) const { factory_ = std::move(factory); }

 private:
  explicit TypeInfo(const std::type_info& type);
  static TypeInfo& Registered(const std::type_info& type);

  std::string name_;
  std::string fullName_;
  std::type_index identity_;
  mutable Factory factory_;
  mutable std::vector<std::shared_ptr<const Attribute>> attributes_;
};

// Demangled, dot-separated name of a native type ("OrvModel.TimerComponent").
std::string FullTypeName(const std::type_info& type);
// Simple name of a native type, without namespaces ("TimerComponent").
std::string SimpleTypeName(const std::type_info& type);

template <class T>
const TypeInfo& TypeInfo::Of() {
  static const TypeInfo& info = [] () -> const TypeInfo& {
    TypeInfo& registered = Registered(typeid(T));
    if constexpr (std::is_base_of_v<Object, T> && std::is_default_constructible_v<T> &&
                  !std::is_abstract_v<T>) {
      registered.factory_ = [] { return Ref<Object>(static_cast<Object*>(new T())); };
    }
    return registered;
  }();
  return info;
}

}  // namespace OrvModel
