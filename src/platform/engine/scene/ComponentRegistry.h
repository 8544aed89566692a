#pragma once

#include "platform/engine/content/Asset.h"
#include "platform/engine/scene/Component.h"

#include <boost/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Engine {

// Component types that templates can name, each with a reader for its fields. Subsystems register
// their own (explicitly, at start-up). Main thread only.
class ComponentRegistry {
 public:
  // Reads a component's fields from a template; throws std::runtime_error naming the bad field.
  template <class T>
  using Reader = std::function<void(T& component, const boost::json::object& fields, const AssetResolver& resolve)>;

  // Registers T under T::EngineTypeName (replacing an earlier registration of that name).
  template <class T>
  static void Register(Reader<T> reader) {
    Add(std::string(T::EngineTypeName), [reader = std::move(reader)](const boost::json::object& fields,
                                                                     const AssetResolver& resolve) {
      auto component = std::make_unique<T>();
      if (reader) reader(*component, fields, resolve);
      return std::unique_ptr<Component>(std::move(component));
    });
  }

  // Whether a type of that name is registered.
  static bool IsRegistered(std::string_view typeName);
  // A new component of the named type with its fields read; throws std::runtime_error for an
  // unknown type or bad fields.
  static std::unique_ptr<Component> Create(std::string_view typeName, const boost::json::object& fields,
                                           const AssetResolver& resolve);

  using Factory = std::function<std::unique_ptr<Component>(const boost::json::object&, const AssetResolver&)>;
  static void Add(std::string typeName, Factory factory);
};

}  // namespace Engine
