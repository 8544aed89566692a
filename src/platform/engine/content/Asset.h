#pragma once

#include "platform/engine/scene/EngineObject.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Engine {

// Kinds of asset a content bundle or the built-in resources hold.
enum class AssetType {
  Text,             // text or bytes (TextAsset)
  Template,         // scene-object template (SceneObjectTemplate)
  AudioClip,        // audio clip metadata and optional data
  AnimatorController,
  SkeletonData,
  BundleManifest,   // the manifest bundle's list of bundles and dependencies
  UiPackage,        // opaque payload of a UI toolkit package file
  Material,         // render assets: kept by name with opaque payloads (nothing is drawn)
  Shader,
  Texture2D,
  Texture3D,
  Sprite,
};

// The name used in content files for an asset type ("text", "template", ...), and back.
std::string_view AssetTypeName(AssetType type);
// The type named so; false when the name is unknown.
bool ParseAssetType(std::string_view name, AssetType& type);

// A loaded piece of content with a name and a stable instance id. Closing the bundle that holds
// it unloads it: IsLoaded() turns false and its payload is released.
class Asset : public EngineObject {
 public:
  using EngineObject::EngineObject;

  virtual AssetType Type() const = 0;
  bool IsLoaded() const { return loaded_; }
  // Releases the payload; called when the owning bundle closes.
  virtual void Unload() { loaded_ = false; }

 private:
  bool loaded_ = true;
};

// Looks up another asset by name when a template's fields refer to one; null when absent.
using AssetResolver = std::function<std::shared_ptr<Asset>(std::string_view name)>;

}  // namespace Engine
