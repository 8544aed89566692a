#pragma once

#include "core/ObjectSystemAttribute.h"
#include "core/TypeInfo.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace OrvModel {

// A module: a named, ordered list of types registered together, each with its marker attributes.
// Each subsystem has one function that registers its marked types here in declaration order;
// the order fixes the order in which systems and handlers of one type or event run.
class Assembly {
 public:
  explicit Assembly(std::string name = {}) : name_(std::move(name)) {}

  // Appends native type T with its attributes (which replace any it had before).
  template <class T, class... Attrs>
  Assembly& Register(Attrs... attributes) {
    static_assert(std::is_base_of_v<Object, T>, "a registered type must derive from OrvModel::Object");
    static_assert((std::is_base_of_v<Attribute, Attrs> && ...), "registration takes attributes only");
    if constexpr ((std::is_base_of_v<ObjectSystemAttribute, Attrs> || ...)) {
      static_assert(std::is_default_constructible_v<T> && !std::is_abstract_v<T>,
                    "a lifecycle system needs a public default constructor and no pure virtual operation");
    }
    return Register(TypeInfo::Of<T>(), {std::make_shared<const Attrs>(std::move(attributes))...});
  }
  // Appends a type descriptor with its attributes.
  Assembly& Register(const TypeInfo& type, std::vector<std::shared_ptr<const Attribute>> attributes) {
    type.SetAttributes(std::move(attributes));
    types_.push_back(&type);
    return *this;
  }
  // Appends the types of another module, in its order (the runtime's module is such a concatenation).
  Assembly& Append(const Assembly& other) {
    types_.insert(types_.end(), other.types_.begin(), other.types_.end());
    return *this;
  }

  const std::string& Name() const { return name_; }
  // The types in declaration order.
  const std::vector<const TypeInfo*>& GetTypes() const { return types_; }

 private:
  std::string name_;
  std::vector<const TypeInfo*> types_;
};

}  // namespace OrvModel
