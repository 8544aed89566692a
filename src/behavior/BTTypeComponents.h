/*
 * Typed holders that carry one argument for a behavior node from template data to the node's
 * field. A template's JSON fills fieldName and fieldValue through the reader registered for the
 * concrete type; afterwards code that knows only BTTypeBaseComponent asks Value() for the content
 * as a std::any. BTTypeComponent supplies storage and Value() once, so a concrete holder adds just
 * its value type and its EngineTypeName. RegisterBTTypeComponents has to run before templates that
 * name these holders are read.
 */
#pragma once

#include "platform/engine/content/AudioClip.h"
#include "platform/engine/content/Material.h"
#include "platform/engine/content/Shader.h"
#include "platform/engine/content/Sprite.h"
#include "platform/engine/content/Texture.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OrvModel {

// Arrays of engine objects are held as arrays of generic engine objects; the field setter converts
// them into the node field's element type.
using EngineObjectArray = std::vector<std::shared_ptr<Engine::EngineObject>>;

// An argument holder on a node's scene object: the node field it sets (fieldName) and, in each
// concrete holder, a typed fieldValue. Template fields: {"fieldName": "...", "fieldValue": ...};
// engine objects are given by asset name, resolved among the template's own assets.
class BTTypeBaseComponent : public Engine::Component {
 public:
  // The held value, as an argument value.
  virtual std::any Value() const = 0;

  // Stays empty when the template gives no "fieldName"; the reader does not treat that as an
  // error.
  std::string fieldName;
};

// A holder of values of type V.
template <class Derived, class V>
class BTTypeComponent : public Engine::ComponentOf<Derived, BTTypeBaseComponent> {
 public:
  using ValueType = V;
  // Copies the value into an any whose type is exactly V. Lists are copied whole, while engine
  // object pointers go on sharing the same object. An any_cast has to name V itself: the 5 of a
  // BTIntComponent reads as int32_t, not as int64_t.
  std::any Value() const override { return fieldValue; }

  // Value-initialized, so a holder without "fieldValue" in its template yields 0, false, an empty
  // text or list, or a null pointer.
  V fieldValue{};
};

// Takes whole numbers within int32_t: 3000000000 is refused here but accepted by BTInt64Component.
// A number written as 5.0 is refused by both, since it is not a JSON integer.
class BTIntComponent : public BTTypeComponent<BTIntComponent, int32_t> {
 public:
  // Put in front of the error messages for this holder, so a bad template names the component at
  // fault. Each concrete holder needs this constant, as Register reads it.
  static constexpr const char* EngineTypeName = "BTIntComponent";
};
class BTInt64Component : public BTTypeComponent<BTInt64Component, int64_t> {
 public:
  static constexpr const char* EngineTypeName = "BTInt64Component";
};
class BTStringComponent : public BTTypeComponent<BTStringComponent, std::string> {
 public:
  static constexpr const char* EngineTypeName = "BTStringComponent";
};
// Holds text, so a JSON number is refused. Value() gives a std::string just as BTStringComponent
// does; only the component's own type tells the two apart.
class BTEnumComponent : public BTTypeComponent<BTEnumComponent, std::string> {
 public:
  static constexpr const char* EngineTypeName = "BTEnumComponent";
};
class BTBoolComponent : public BTTypeComponent<BTBoolComponent, bool> {
 public:
  static constexpr const char* EngineTypeName = "BTBoolComponent";
};
// Accepts integers as well as fractions, rounded to float. Value() then holds a float, which an
// any_cast to double does not match.
class BTFloatComponent : public BTTypeComponent<BTFloatComponent, float> {
 public:
  static constexpr const char* EngineTypeName = "BTFloatComponent";
};
class BTDoubleComponent : public BTTypeComponent<BTDoubleComponent, double> {
 public:
  static constexpr const char* EngineTypeName = "BTDoubleComponent";
};
// Each element goes through the same checks as a single BTIntComponent value, so one bad element
// fails the whole read. An empty list is valid.
class BTArrayIntComponent : public BTTypeComponent<BTArrayIntComponent, std::vector<int32_t>> {
 public:
  static constexpr const char* EngineTypeName = "BTArrayIntComponent";
};
class BTArrayInt64Component : public BTTypeComponent<BTArrayInt64Component, std::vector<int64_t>> {
 public:
  static constexpr const char* EngineTypeName = "BTArrayInt64Component";
};
class BTArrayStringComponent : public BTTypeComponent<BTArrayStringComponent, std::vector<std::string>> {
 public:
  static constexpr const char* EngineTypeName = "BTArrayStringComponent";
};
class BTArrayFloatComponent : public BTTypeComponent<BTArrayFloatComponent, std::vector<float>> {
 public:
  static constexpr const char* EngineTypeName = "BTArrayFloatComponent";
};
class BTArrayDoubleComponent : public BTTypeComponent<BTArrayDoubleComponent, std::vector<double>> {
 public:
  static constexpr const char* EngineTypeName = "BTArrayDoubleComponent";
};
// Holds the template asset itself, not an object made from it. A name that resolves to another
// kind of asset is refused when the fields are read.
class BTSceneObjectComponent : public BTTypeComponent<BTSceneObjectComponent, std::shared_ptr<Engine::SceneObjectTemplate>> {
 public:
  static constexpr const char* EngineTypeName = "BTSceneObjectComponent";
};
class BTAudioClipComponent : public BTTypeComponent<BTAudioClipComponent, std::shared_ptr<Engine::AudioClip>> {
 public:
  static constexpr const char* EngineTypeName = "BTAudioClipComponent";
};
class BTMaterialComponent : public BTTypeComponent<BTMaterialComponent, std::shared_ptr<Engine::Material>> {
 public:
  static constexpr const char* EngineTypeName = "BTMaterialComponent";
};
class BTShaderComponent : public BTTypeComponent<BTShaderComponent, std::shared_ptr<Engine::Shader>> {
 public:
  static constexpr const char* EngineTypeName = "BTShaderComponent";
};
class BTTextureComponent : public BTTypeComponent<BTTextureComponent, std::shared_ptr<Engine::Texture>> {
 public:
  static constexpr const char* EngineTypeName = "BTTextureComponent";
};
// Value() holds a pointer to Texture2D precisely; any_cast does not convert between pointer types,
// so asking for a pointer to Texture finds nothing.
class BTTexture2DComponent : public BTTypeComponent<BTTexture2DComponent, std::shared_ptr<Engine::Texture2D>> {
 public:
  static constexpr const char* EngineTypeName = "BTTexture2DComponent";
};
class BTTexture3DComponent : public BTTypeComponent<BTTexture3DComponent, std::shared_ptr<Engine::Texture3D>> {
 public:
  static constexpr const char* EngineTypeName = "BTTexture3DComponent";
};
class BTSpriteComponent : public BTTypeComponent<BTSpriteComponent, std::shared_ptr<Engine::Sprite>> {
 public:
  static constexpr const char* EngineTypeName = "BTSpriteComponent";
};
// The array holders of engine objects, from here down, share one value type, so the any from
// Value() does not show which kind was meant. Their reader accepts any asset by name: a sprite
// listed here is not refused on reading, unlike in BTSceneObjectComponent. Code that takes the
// elements has to check or convert each one, and allow for null entries.
class BTArraySceneObjectComponent : public BTTypeComponent<BTArraySceneObjectComponent, EngineObjectArray> {
 public:
  static constexpr const char* EngineTypeName = "BTArraySceneObjectComponent";
};
class BTArrayAudioClipComponent : public BTTypeComponent<BTArrayAudioClipComponent, EngineObjectArray> {
 public:
  static constexpr const char* EngineTypeName = "BTArrayAudioClipComponent";
};
class BTArrayMaterialComponent : public BTTypeComponent<BTArrayMaterialComponent, EngineObjectArray> {
 public:
  static constexpr const char* EngineTypeName = "BTArrayMaterialComponent";
};
class BTArrayShaderComponent : public BTTypeComponent<BTArrayShaderComponent, EngineObjectArray> {
 public:
  static constexpr const char* EngineTypeName = "BTArrayShaderComponent";
};
class BTArrayTextureComponent : public BTTypeComponent<BTArrayTextureComponent, EngineObjectArray> {
 public:
  static constexpr const char* EngineTypeName = "BTArrayTextureComponent";
};
class BTArrayTexture2DComponent : public BTTypeComponent<BTArrayTexture2DComponent, EngineObjectArray> {
 public:
  static constexpr const char* EngineTypeName = "BTArrayTexture2DComponent";
};
class BTArrayTexture3DComponent : public BTTypeComponent<BTArrayTexture3DComponent, EngineObjectArray> {
 public:
  static constexpr const char* EngineTypeName = "BTArrayTexture3DComponent";
};
class BTArraySpriteComponent : public BTTypeComponent<BTArraySpriteComponent, EngineObjectArray> {
 public:
  static constexpr const char* EngineTypeName = "BTArraySpriteComponent";
};

// Registers every holder with the engine's component registry (templates can then name them).
void RegisterBTTypeComponents();

}  // namespace OrvModel
