/*
 * Holds one table that pairs each supported argument type with the component type that stores it
 * and with its default value. Build fills the table on first use, and the two dictionary accessors
 * return references into that single instance, so they stay valid while the process runs normally.
 * GetBTType and GetDefaultValue are lookups on top of those accessors. They differ on a miss: the
 * first throws, the second returns an empty std::any.
 */
#include "behavior/BTTypeManager.h"

#include "behavior/BTTypeComponents.h"
#include "core/Exception.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace OrvModel {

namespace {

struct Tables {
  std::unordered_map<std::type_index, std::type_index> holders;
  std::unordered_map<std::type_index, std::any> defaults;

  // Writes both maps under the same key, so a type with a holder also has a default entry. emplace
  // keeps the first entry, so a second row for the same V would be ignored without an error.
  template <class V, class Holder>
  void Row(std::any defaultValue) {
    holders.emplace(ValueType::Of<V>().Id(), std::type_index(typeid(Holder)));
    defaults.emplace(ValueType::Of<V>().Id(), std::move(defaultValue));
  }
  // The {} becomes an empty std::any, not a null shared_ptr inside one, so callers must test
  // has_value() before casting.
  template <class E, class Holder>
  void ObjectRows() {
    Row<std::shared_ptr<E>, Holder>({});
  }
};

template <class E>
using Array = std::vector<std::shared_ptr<E>>;

const Tables& Build() {
  static const Tables tables = [] {
    using namespace Engine;
    Tables t;
    // std::any_cast needs the exact stored type, so each default is spelled in the row's own type;
    // 0.0 in the float row, for example, would store a double and a cast to float would fail.
    t.Row<int32_t, BTIntComponent>(int32_t{0});
    t.Row<int64_t, BTInt64Component>(int64_t{0});
    t.Row<std::string, BTStringComponent>(std::string());
    // The default here is a std::string, not an EnumValue, because enumeration values are held as
    // member names.
    t.Row<EnumValue, BTEnumComponent>(std::string());
    t.Row<bool, BTBoolComponent>(false);
    t.Row<float, BTFloatComponent>(0.0f);
    t.Row<double, BTDoubleComponent>(0.0);
    t.Row<std::vector<int32_t>, BTArrayIntComponent>(std::vector<int32_t>());
    t.Row<std::vector<int64_t>, BTArrayInt64Component>(std::vector<int64_t>());
    t.Row<std::vector<std::string>, BTArrayStringComponent>(std::vector<std::string>());
    t.Row<std::vector<float>, BTArrayFloatComponent>(std::vector<float>());
    t.Row<std::vector<double>, BTArrayDoubleComponent>(std::vector<double>());
    t.ObjectRows<SceneObjectTemplate, BTSceneObjectComponent>();
    t.ObjectRows<AudioClip, BTAudioClipComponent>();
    t.ObjectRows<Material, BTMaterialComponent>();
    t.ObjectRows<Shader, BTShaderComponent>();
    t.ObjectRows<Texture, BTTextureComponent>();
    t.ObjectRows<Texture2D, BTTexture2DComponent>();
    t.ObjectRows<Texture3D, BTTexture3DComponent>();
    t.ObjectRows<Sprite, BTSpriteComponent>();
    // Array rows default to an empty vector of the exact element type, unlike the single object
    // rows, so a cast to that vector type succeeds.
    t.Row<Array<SceneObjectTemplate>, BTArraySceneObjectComponent>(Array<SceneObjectTemplate>());
    t.Row<Array<AudioClip>, BTArrayAudioClipComponent>(Array<AudioClip>());
    t.Row<Array<Material>, BTArrayMaterialComponent>(Array<Material>());
    t.Row<Array<Shader>, BTArrayShaderComponent>(Array<Shader>());
    t.Row<Array<Texture>, BTArrayTextureComponent>(Array<Texture>());
    t.Row<Array<Texture2D>, BTArrayTexture2DComponent>(Array<Texture2D>());
    t.Row<Array<Texture3D>, BTArrayTexture3DComponent>(Array<Texture3D>());
    t.Row<Array<Sprite>, BTArraySpriteComponent>(Array<Sprite>());
    return t;
  }();
  return tables;
}

}  // namespace

const std::unordered_map<std::type_index, std::type_index>& BTTypeManager::BTTypeDict() { return Build().holders; }

const std::unordered_map<std::type_index, std::any>& BTTypeManager::BTTypeDefaultValue() { return Build().defaults; }

std::type_index BTTypeManager::GetBTType(const ValueType& valueType) {
  // An enumeration has no row under its own type id, so it is looked up as EnumValue and ends at
  // BTEnumComponent.
  const std::type_index key = valueType.IsEnum() ? std::type_index(typeid(EnumValue)) : valueType.Id();
  const auto& dict = BTTypeDict();
  if (auto it = dict.find(key); it != dict.end()) return it->second;
  std::exception_ptr cause;
  // Thrown and caught on the spot to obtain an exception_ptr, which the outer exception then
  // carries as its cause.
  try {
    throw KeyNotFoundException("The given key '" + valueType.Name() + "' was not present in the dictionary.");
  } catch (...) {
    cause = std::current_exception();
  }
  throw Exception(valueType.Name() + " not exist!", cause);
}

std::any BTTypeManager::GetDefaultValue(const ValueType& valueType) {
  const auto& defaults = BTTypeDefaultValue();
  auto it = defaults.find(valueType.Id());
  return it == defaults.end() ? std::any() : it->second;
}

}  // namespace OrvModel
