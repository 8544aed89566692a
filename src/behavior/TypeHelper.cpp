/*
 * Sorts argument value types for tree-editing tools by comparing the identities that
 * ValueType::Of() recorded. Single values are matched by Id(), plain arrays by the whole vector
 * type, and arrays of engine objects by ElementId(), because those vectors hold shared pointers
 * while ElementId() names the class pointed to. These comparisons are exact and ignore
 * inheritance. The single-object and enumeration tests read flags instead, and so cover whole
 * families of types.
 */
#include "behavior/TypeHelper.h"

#include "platform/engine/content/AudioClip.h"
#include "platform/engine/content/Material.h"
#include "platform/engine/content/Shader.h"
#include "platform/engine/content/Sprite.h"
#include "platform/engine/content/Texture.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace OrvModel {

namespace {

// For an engine object Id() is the class, not the pointer, so a std::shared_ptr<Engine::Shader>
// field matches Is<Engine::Shader>.
template <class T>
bool Is(const ValueType& t) {
  return t.Id() == std::type_index(typeid(T)) && !t.IsArray();
}
// E is the class without its shared_ptr: for a std::vector<std::shared_ptr<Engine::Sprite>>,
// ElementId() is Engine::Sprite. An array of a class derived from E does not match.
template <class E>
bool IsObjectArrayOf(const ValueType& t) {
  return t.IsArray() && t.ElementId() == std::type_index(typeid(E));
}
// A vector's Id() is that of the vector itself, so V must be the exact element type:
// std::vector<int32_t> is no match for V = int64_t.
template <class V>
bool IsPlainArray(const ValueType& t) {
  return t.Id() == std::type_index(typeid(std::vector<V>));
}

}  // namespace

bool TypeHelper::IsStringType(const ValueType& t) { return Is<std::string>(t); }
bool TypeHelper::IsBoolType(const ValueType& t) { return Is<bool>(t); }
bool TypeHelper::IsIntType(const ValueType& t) { return Is<int32_t>(t); }
bool TypeHelper::IsLongType(const ValueType& t) { return Is<int64_t>(t); }
bool TypeHelper::IsFloatType(const ValueType& t) { return Is<float>(t); }
bool TypeHelper::IsDoubleType(const ValueType& t) { return Is<double>(t); }
bool TypeHelper::IsIntArrType(const ValueType& t) { return IsPlainArray<int32_t>(t); }
bool TypeHelper::IsLongArrType(const ValueType& t) { return IsPlainArray<int64_t>(t); }
bool TypeHelper::IsFloatArrType(const ValueType& t) { return IsPlainArray<float>(t); }
bool TypeHelper::IsDoubleArrType(const ValueType& t) { return IsPlainArray<double>(t); }
bool TypeHelper::IsStringArrType(const ValueType& t) { return IsPlainArray<std::string>(t); }
bool TypeHelper::IsAudioClipType(const ValueType& t) { return Is<Engine::AudioClip>(t); }
bool TypeHelper::IsMaterialType(const ValueType& t) { return Is<Engine::Material>(t); }
bool TypeHelper::IsSceneObjectType(const ValueType& t) { return Is<Engine::SceneObjectTemplate>(t); }
bool TypeHelper::IsShaderType(const ValueType& t) { return Is<Engine::Shader>(t); }
bool TypeHelper::IsTextureType(const ValueType& t) { return Is<Engine::Texture>(t); }
bool TypeHelper::IsTexture2DType(const ValueType& t) { return Is<Engine::Texture2D>(t); }
bool TypeHelper::IsTexture3DType(const ValueType& t) { return Is<Engine::Texture3D>(t); }
bool TypeHelper::IsSceneObjectArrayType(const ValueType& t) { return IsObjectArrayOf<Engine::SceneObjectTemplate>(t); }
bool TypeHelper::IsMaterialArrayType(const ValueType& t) { return IsObjectArrayOf<Engine::Material>(t); }
bool TypeHelper::IsTextureArrayType(const ValueType& t) { return IsObjectArrayOf<Engine::Texture>(t); }
bool TypeHelper::IsTexture2DArrayType(const ValueType& t) { return IsObjectArrayOf<Engine::Texture2D>(t); }
bool TypeHelper::IsTexture3DArrayType(const ValueType& t) { return IsObjectArrayOf<Engine::Texture3D>(t); }
bool TypeHelper::IsShaderArrayType(const ValueType& t) { return IsObjectArrayOf<Engine::Shader>(t); }
bool TypeHelper::IsAudioClipArrayType(const ValueType& t) { return IsObjectArrayOf<Engine::AudioClip>(t); }
bool TypeHelper::IsSpriteArrayType(const ValueType& t) { return IsObjectArrayOf<Engine::Sprite>(t); }
bool TypeHelper::IsObjectType(const ValueType& t) { return t.IsEngineObject() && !t.IsArray(); }
// Reads the flag because each enumeration has a type identity of its own; comparing with EnumValue
// would match only that placeholder.
bool TypeHelper::IsEnumType(const ValueType& t) { return t.IsEnum(); }

// Tests a fixed list of element classes. An array of another engine class gives false here
// although IsEngineObjectArray() is true for it, so a newly accepted class needs its own term.
bool TypeHelper::IsObjectArrayType(const ValueType& t) {
  return IsObjectArrayOf<Engine::EngineObject>(t) || IsSceneObjectArrayType(t) || IsMaterialArrayType(t) ||
         IsTextureArrayType(t) || IsTexture2DArrayType(t) || IsTexture3DArrayType(t) || IsShaderArrayType(t) ||
         IsAudioClipArrayType(t) || IsSpriteArrayType(t);
}

bool TypeHelper::IsConvertble(const ValueType& t) { return Is<ConvertibleValue>(t); }
bool TypeHelper::IsUnitConfigArrayType(const ValueType&) { return false; }

}  // namespace OrvModel
