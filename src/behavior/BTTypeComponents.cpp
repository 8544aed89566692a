/*
 * Fills argument holders from the JSON fields of a template. Register hands the component registry
 * one reader per holder type; the reader sets fieldName, then picks by the holder's ValueType how
 * fieldValue is read, passing each plain value or list element to ReadValue. Values of the wrong
 * kind or range are refused with a runtime_error that starts with the holder's type name.
 */
#include "behavior/BTTypeComponents.h"

#include "platform/engine/scene/ComponentRegistry.h"

#include <boost/json.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace OrvModel {

namespace {

[[noreturn]] void Bad(const std::string& holder, const std::string& what) {
  throw std::runtime_error(holder + ": \"fieldValue\" " + what);
}

template <class T>
struct IsVec : std::false_type {};
template <class E>
struct IsVec<std::vector<E>> : std::true_type {
  using Element = E;
};
template <class T>
struct IsPtr : std::false_type {};
template <class E>
struct IsPtr<std::shared_ptr<E>> : std::true_type {
  using Element = E;
};

// Reads one plain value (number, text, flag, engine object by asset name).
template <class V>
V ReadValue(const boost::json::value& json, const std::string& holder, const Engine::AssetResolver& resolve) {
  // Tested before the integral branch because bool is an integral type too; there it would accept
  // numbers and refuse true and false.
  if constexpr (std::is_same_v<V, bool>) {
    if (!json.is_bool()) Bad(holder, "must be true or false");
    return json.get_bool();
  } else if constexpr (std::is_integral_v<V>) {
    if (!json.is_int64() && !json.is_uint64()) Bad(holder, "must be an integer");
    // Checked while still unsigned: 9223372036854775808 would turn negative in the cast below and
    // could then pass the range test for int64_t.
    if (json.is_uint64() && json.get_uint64() > static_cast<uint64_t>(std::numeric_limits<V>::max())) Bad(holder, "is out of range");
    const int64_t v = json.is_int64() ? json.get_int64() : static_cast<int64_t>(json.get_uint64());
    if (v < std::numeric_limits<V>::min() || v > std::numeric_limits<V>::max()) Bad(holder, "is out of range");
    return static_cast<V>(v);
  } else if constexpr (std::is_floating_point_v<V>) {
    if (!json.is_number()) Bad(holder, "must be a number");
    const double v = json.to_number<double>();
    // Tested after narrowing to V, so 1e39, finite as a double, is refused for a float holder.
    if (!std::isfinite(static_cast<V>(v))) Bad(holder, "is out of range");
    return static_cast<V>(v);
  } else if constexpr (std::is_same_v<V, std::string>) {
    if (!json.is_string()) Bad(holder, "must be a string");
    return std::string(json.get_string());
  } else {
    static_assert(IsPtr<V>::value, "unsupported holder value");
    using E = typename IsPtr<V>::Element;
    // An explicit null is a valid empty reference, also as a list element, where it keeps its
    // place in the list.
    if (json.is_null()) return nullptr;
    if (!json.is_string()) Bad(holder, "must be an asset name");
    const std::string name(json.get_string());
    auto asset = resolve ? resolve(name) : nullptr;
    auto typed = std::dynamic_pointer_cast<E>(asset);
    // The cast yields null both for a missing asset and for one of another kind; the untyped
    // pointer tells which message applies. Without a resolver, each name counts as missing.
    if (!typed) Bad(holder, asset ? "names \"" + name + "\", which is not of the holder's kind" : "names no asset \"" + name + "\"");
    return typed;
  }
}

template <class H>
void Register() {
  Engine::ComponentRegistry::Register<H>([](H& self, const boost::json::object& fields, const Engine::AssetResolver& resolve) {
    const std::string holder = H::EngineTypeName;
    if (const auto* name = fields.if_contains("fieldName")) {
      if (!name->is_string()) throw std::runtime_error(holder + ": \"fieldName\" must be a string");
      self.fieldName = std::string(name->get_string());
    }
    const auto* json = fields.if_contains("fieldValue");
    // An absent fieldValue keeps the holder's default, while an explicit null goes on to the
    // readers, which accept it only for a single engine object.
    if (json == nullptr) return;
    using V = typename H::ValueType;
    // Has to come before the IsVec test, which this type also satisfies. Elements are read as the
    // general Asset, so their specific kind is not checked here. Elements are appended one by one,
    // so a bad one leaves those before it in the list.
    if constexpr (std::is_same_v<V, EngineObjectArray>) {
      if (!json->is_array()) Bad(holder, "must be a list of asset names");
      for (const auto& item : json->get_array())
        self.fieldValue.push_back(ReadValue<std::shared_ptr<Engine::Asset>>(item, holder, resolve));
    } else if constexpr (IsVec<V>::value) {
      if (!json->is_array()) Bad(holder, "must be a list");
      for (const auto& item : json->get_array()) self.fieldValue.push_back(ReadValue<typename IsVec<V>::Element>(item, holder, resolve));
    } else {
      self.fieldValue = ReadValue<V>(*json, holder, resolve);
    }
  });
}

}  // namespace

// A new concrete holder needs its own line here, as nothing else in this code registers it.
void RegisterBTTypeComponents() {
  Register<BTIntComponent>();
  Register<BTInt64Component>();
  Register<BTStringComponent>();
  Register<BTEnumComponent>();
  Register<BTBoolComponent>();
  Register<BTFloatComponent>();
  Register<BTDoubleComponent>();
  Register<BTArrayIntComponent>();
  Register<BTArrayInt64Component>();
  Register<BTArrayStringComponent>();
  Register<BTArrayFloatComponent>();
  Register<BTArrayDoubleComponent>();
  Register<BTSceneObjectComponent>();
  Register<BTAudioClipComponent>();
  Register<BTMaterialComponent>();
  Register<BTShaderComponent>();
  Register<BTTextureComponent>();
  Register<BTTexture2DComponent>();
  Register<BTTexture3DComponent>();
  Register<BTSpriteComponent>();
  Register<BTArraySceneObjectComponent>();
  Register<BTArrayAudioClipComponent>();
  Register<BTArrayMaterialComponent>();
  Register<BTArrayShaderComponent>();
  Register<BTArrayTextureComponent>();
  Register<BTArrayTexture2DComponent>();
  Register<BTArrayTexture3DComponent>();
  Register<BTArraySpriteComponent>();
}

}  // namespace OrvModel
