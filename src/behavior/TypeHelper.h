#pragma once

#include "behavior/ValueType.h"

namespace OrvModel {

// Predicates on argument value types for tree-editing tools; each is true when the type is
// exactly the one named, except where its comment says otherwise. "SceneObject" is the
// scene-object template, the form in which trees refer to scene objects.
class TypeHelper {
 public:
  static bool IsStringType(const ValueType& t);
  static bool IsBoolType(const ValueType& t);
  static bool IsIntType(const ValueType& t);
  static bool IsLongType(const ValueType& t);
  static bool IsFloatType(const ValueType& t);
  static bool IsDoubleType(const ValueType& t);
  static bool IsIntArrType(const ValueType& t);
  static bool IsLongArrType(const ValueType& t);
  static bool IsFloatArrType(const ValueType& t);
  static bool IsDoubleArrType(const ValueType& t);
  static bool IsStringArrType(const ValueType& t);
  static bool IsAudioClipType(const ValueType& t);
  static bool IsMaterialType(const ValueType& t);
  static bool IsSceneObjectType(const ValueType& t);
  static bool IsShaderType(const ValueType& t);
  static bool IsTextureType(const ValueType& t);
  static bool IsTexture2DType(const ValueType& t);
  static bool IsTexture3DType(const ValueType& t);
  static bool IsSceneObjectArrayType(const ValueType& t);
  static bool IsMaterialArrayType(const ValueType& t);
  static bool IsTextureArrayType(const ValueType& t);
  static bool IsTexture2DArrayType(const ValueType& t);
  static bool IsTexture3DArrayType(const ValueType& t);
  static bool IsShaderArrayType(const ValueType& t);
  static bool IsAudioClipArrayType(const ValueType& t);
  static bool IsSpriteArrayType(const ValueType& t);
  // The engine object type itself or any type derived from it.
  static bool IsObjectType(const ValueType& t);
  // EnumValue itself or any enumeration.
  static bool IsEnumType(const ValueType& t);
  // An array of engine objects, scene objects, materials, textures, 2D or 3D textures, shaders,
  // audio clips or sprites.
  static bool IsObjectArrayType(const ValueType& t);
  // Only ConvertibleValue itself.
  static bool IsConvertble(const ValueType& t);
  // Always false: no argument holds unit configurations.
  static bool IsUnitConfigArrayType(const ValueType& t);
};

}  // namespace OrvModel
