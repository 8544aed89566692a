/*
 * Turns an asset's raw bytes into the object for its type. Read picks the route from the
 * description's type: text, skeletons, UI packages and render assets take their bytes unparsed,
 * while templates, audio metadata, animators and manifests are size-checked and parsed first. An
 * audio clip may need a second step, fetching its data entry through the callback the caller
 * passes in. Nothing is kept between calls; the error prefix built by Where is handed down to the
 * parsers, so a complaint about a document names the asset as well as the place in its JSON.
 */
#include "platform/engine/content/AssetReader.h"

#include "platform/engine/content/AnimatorControllerAsset.h"
#include "platform/engine/content/BundleManifestAsset.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentJson.h"
#include "platform/engine/content/ContentLimits.h"
#include "platform/engine/content/Material.h"
#include "platform/engine/content/Shader.h"
#include "platform/engine/content/Sprite.h"
#include "platform/engine/content/Texture.h"
#include "platform/engine/content/SkeletonData.h"
#include "platform/engine/scene/TemplateReader.h"
#include "platform/engine/content/TextAsset.h"
#include "platform/engine/content/UiPackageAsset.h"

#include <cmath>
#include <cstdint>
#include <unordered_set>

namespace Engine {

namespace {

// Runs before parsing, so an oversized document is refused without building its tree. A payload of
// exactly kMaxJsonSize bytes still passes.
void CheckJsonSize(const std::string& payload, const std::string& where) {
  if (payload.size() > ContentLimits::kMaxJsonSize) {
    throw ContentError(where + ": the JSON payload is larger than " + std::to_string(ContentLimits::kMaxJsonSize) +
                       " bytes");
  }
}

// Reads parameters, then clips, then the default state, whatever order the document has them in,
// because the default state is checked against the clips. All three keys are optional, so an empty
// object gives a controller with no parameters and no clips.
std::shared_ptr<Asset> ReadAnimator(const AssetDescription& asset, const std::string& payload, const std::string& where) {
  CheckJsonSize(payload, where);
  const ContentJson json(where);
  // `root` and the item references below point into `doc`, so it has to live until the last value
  // is copied out.
  const boost::json::value doc = json.Parse(payload);
  const auto& root = json.Object(doc, "$");
  json.CheckKeys(root, "$", {"parameters", "clips", "defaultState"});

  std::vector<AnimatorParameter> parameters;
  if (const auto* list = root.if_contains("parameters")) {
    const auto& items = json.Array(*list, "$.parameters");
    std::unordered_set<std::string> names;
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string path = ContentJson::Element("$.parameters", i);
      const auto& o = json.Object(items[i], path);
      json.CheckKeys(o, path, {"name", "type", "default"});
      // Checked before the at() calls below, which would report a missing key with Boost's own
      // exception instead of a ContentError carrying the path.
      if (!o.contains("name") || !o.contains("type")) json.Fail(path, "a parameter needs \"name\" and \"type\"");
      AnimatorParameter p;
      p.name = json.String(o.at("name"), ContentJson::Member(path, "name"));
      if (p.name.empty()) json.Fail(ContentJson::Member(path, "name"), "the parameter name is empty");
      if (!names.insert(p.name).second) json.Fail(ContentJson::Member(path, "name"), "duplicate parameter " + ContentJson::Quote(p.name));
      const std::string type = json.String(o.at("type"), ContentJson::Member(path, "type"));
      if (!ParseAnimatorParameterType(type, p.type)) {
        json.Fail(ContentJson::Member(path, "type"), "unknown parameter type " + ContentJson::Quote(type) + " (float, int, bool, trigger)");
      }
      if (const auto* d = o.if_contains("default")) {
        const std::string dPath = ContentJson::Member(path, "default");
        // Every default is kept as a double, whatever the parameter's type: true becomes 1.0, and
        // the int32 range checked here is represented exactly. This switch needs `p.type`, so the
        // type is parsed first even if "default" precedes it in the document.
        switch (p.type) {
          case AnimatorParameterType::Float: p.defaultValue = json.Number(*d, dPath); break;
          case AnimatorParameterType::Int:
            p.defaultValue = static_cast<double>(json.Integer(*d, dPath, INT32_MIN, INT32_MAX));
            break;
          case AnimatorParameterType::Bool: p.defaultValue = json.Bool(*d, dPath) ? 1.0 : 0.0; break;
          case AnimatorParameterType::Trigger: json.Fail(dPath, "a trigger has no default");
        }
      }
      parameters.push_back(std::move(p));
    }
  }

  std::vector<AnimatorClip> clips;
  if (const auto* list = root.if_contains("clips")) {
    const auto& items = json.Array(*list, "$.clips");
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string path = ContentJson::Element("$.clips", i);
      const auto& o = json.Object(items[i], path);
      json.CheckKeys(o, path, {"name", "length"});
      if (!o.contains("name") || !o.contains("length")) json.Fail(path, "a clip needs \"name\" and \"length\"");
      AnimatorClip clip;
      clip.name = json.String(o.at("name"), ContentJson::Member(path, "name"));
      if (clip.name.empty()) json.Fail(ContentJson::Member(path, "name"), "the clip name is empty");
      const double length = json.Number(o.at("length"), ContentJson::Member(path, "length"));
      // Tested after narrowing because the clip stores a float: 1e39 is a finite double but
      // becomes infinity as a float, and is refused. The isfinite test also catches NaN, which
      // `length < 0` lets through.
      if (length < 0 || !std::isfinite(static_cast<float>(length))) {
        json.Fail(ContentJson::Member(path, "length"), "expected a length of 0 seconds or more");
      }
      clip.length = static_cast<float>(length);
      clips.push_back(std::move(clip));
    }
  }

  std::string defaultState;
  if (const auto* d = root.if_contains("defaultState")) {
    defaultState = json.String(*d, "$.defaultState");
    // An empty name is accepted and ends up the same as leaving the key out. Otherwise a clip must
    // match exactly: with clips "idle" and "run", "run" passes and "walk" fails.
    bool known = defaultState.empty();
    for (const auto& clip : clips) known = known || clip.name == defaultState;
    if (!known) json.Fail("$.defaultState", "no clip is named " + ContentJson::Quote(defaultState));
  }
  return std::make_shared<AnimatorControllerAsset>(asset.name, std::move(parameters), std::move(clips),
                                                   std::move(defaultState));
}

// Unlike the animator's lists, "bundles" is required, though it may be an empty array. A
// dependency need not be listed as a bundle itself; BundleManifestAsset copes with such names when
// it walks the lists.
std::shared_ptr<Asset> ReadManifest(const AssetDescription& asset, const std::string& payload, const std::string& where) {
  CheckJsonSize(payload, where);
  const ContentJson json(where);
  const boost::json::value doc = json.Parse(payload);
  const auto& root = json.Object(doc, "$");
  json.CheckKeys(root, "$", {"bundles"});
  const auto* list = root.if_contains("bundles");
  if (!list) json.Fail("$", "missing \"bundles\"");
  const auto& items = json.Array(*list, "$.bundles");

  std::vector<BundleManifestEntry> bundles;
  bundles.reserve(items.size());
  std::unordered_set<std::string> names;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string path = ContentJson::Element("$.bundles", i);
    const auto& o = json.Object(items[i], path);
    json.CheckKeys(o, path, {"name", "dependencies"});
    if (!o.contains("name")) json.Fail(path, "missing \"name\"");
    BundleManifestEntry entry;
    entry.name = json.String(o.at("name"), ContentJson::Member(path, "name"));
    if (entry.name.empty()) json.Fail(ContentJson::Member(path, "name"), "the bundle name is empty");
    // Refused here because BundleManifestAsset indexes entries by name and would find only the
    // first of two.
    if (!names.insert(entry.name).second) json.Fail(ContentJson::Member(path, "name"), "duplicate bundle " + ContentJson::Quote(entry.name));
    if (const auto* deps = o.if_contains("dependencies")) {
      const std::string depsPath = ContentJson::Member(path, "dependencies");
      const auto& depItems = json.Array(*deps, depsPath);
      for (size_t d = 0; d < depItems.size(); ++d) {
        std::string dep = json.String(depItems[d], ContentJson::Element(depsPath, d));
        // Only empty names are refused. Repeats and self-references stay in the list as authored,
        // and GetAllDependencies deals with them.
        if (dep.empty()) json.Fail(ContentJson::Element(depsPath, d), "the bundle name is empty");
        entry.dependencies.push_back(std::move(dep));
      }
    }
    bundles.push_back(std::move(entry));
  }
  return std::make_shared<BundleManifestAsset>(asset.name, std::move(bundles));
}

}  // namespace

std::string AssetReader::Where(const AssetDescription& asset, std::string_view source) {
  return std::string(source) + ": asset " + ContentJson::Quote(asset.name) + " (entry " + ContentJson::Quote(asset.entry) + ")";
}

// Parses the metadata only; the samples are not fetched here. The path goes out through
// `dataEntry`, so the caller decides whether and how to read it.
AudioClipInfo AssetReader::ReadAudioClipInfo(std::string_view text, const std::string& where, std::string& dataEntry) {
  if (text.size() > ContentLimits::kMaxJsonSize) throw ContentError(where + ": the audio metadata is too large");
  const ContentJson json(where);
  const boost::json::value doc = json.Parse(text);
  const auto& root = json.Object(doc, "$");
  json.CheckKeys(root, "$", {"length", "channels", "frequency", "data"});
  // "data" is left out of this list because a clip may consist of metadata alone. With several
  // keys missing, the first in this order is the one reported.
  for (std::string_view key : {"length", "channels", "frequency"}) {
    if (!root.contains(key)) json.Fail("$", "missing " + ContentJson::Quote(key));
  }
  AudioClipInfo info;
  const double length = json.Number(root.at("length"), "$.length");
  // Same rule as for animator clips: zero is allowed, and the value must still be finite as a
  // float.
  if (length < 0 || !std::isfinite(static_cast<float>(length))) json.Fail("$.length", "expected a length of 0 seconds or more");
  info.length = static_cast<float>(length);
  // The range checks, 1 to 32 here and 1 to 1000000 below, also guarantee that the narrowing casts
  // to int32_t lose nothing.
  info.channels = static_cast<int32_t>(json.Integer(root.at("channels"), "$.channels", 1, 32));
  info.frequency = static_cast<int32_t>(json.Integer(root.at("frequency"), "$.frequency", 1, 1000000));
  // Cleared first so that a path left in the caller's string is not taken for this clip's when
  // "data" is absent.
  dataEntry.clear();
  if (const auto* data = root.if_contains("data")) {
    dataEntry = json.String(*data, "$.data");
    if (auto why = ContentIndex::CheckEntryPath(dataEntry); !why.empty()) json.Fail("$.data", why);
  }
  return info;
}

// Takes the payload by value so that the types storing it unparsed can move it in rather than copy
// it. Exceptions from `readEntry` pass through unchanged.
std::shared_ptr<Asset> AssetReader::Read(const AssetDescription& asset, std::string payload, const EntryReader& readEntry,
                                         std::string_view source) {
  // Plain payloads need no error-text prefix: it is built only for the types that parse.
  if (asset.type == AssetType::Text) return std::make_shared<TextAsset>(asset.name, std::move(payload));
  const std::string where = Where(asset, source);
  switch (asset.type) {
    case AssetType::Text:
      return std::make_shared<TextAsset>(asset.name, std::move(payload));
    case AssetType::Template: {
      CheckJsonSize(payload, where);
      // Only the template's content is set up here; ContentBundle attaches the resolver that looks
      // up other assets after Read returns.
      return std::make_shared<SceneObjectTemplate>(asset.name, TemplateReader::Read(payload, where));
    }
    case AssetType::AudioClip: {
      std::string dataEntry;
      const AudioClipInfo info = ReadAudioClipInfo(payload, where, dataEntry);
      std::string data;
      if (!dataEntry.empty()) {
        // An empty callback is an error only for a clip that names a data entry; calling it would
        // throw std::bad_function_call instead of a ContentError.
        if (!readEntry) throw ContentError(where + ": the clip's data entry cannot be read here");
        // ContentBundle calls Read with its mutex held and passes a callback that reads the
        // archive directly. A callback that took that non-recursive lock again would deadlock.
        data = readEntry(dataEntry);
      }
      return std::make_shared<AudioClip>(asset.name, info, std::move(data));
    }
    case AssetType::AnimatorController:
      return ReadAnimator(asset, payload, where);
    case AssetType::SkeletonData:
      // The atlas comes from the asset's description, not from the payload, and is handed on
      // unchecked.
      return std::make_shared<SkeletonData>(asset.name, std::move(payload), asset.atlas);
    case AssetType::BundleManifest:
      return ReadManifest(asset, payload, where);
    case AssetType::UiPackage:
      return std::make_shared<UiPackageAsset>(asset.name, std::move(payload));
    case AssetType::Material:
      return std::make_shared<Material>(asset.name, std::move(payload));
    case AssetType::Shader:
      return std::make_shared<Shader>(asset.name, std::move(payload));
    case AssetType::Texture2D:
      return std::make_shared<Texture2D>(asset.name, std::move(payload));
    case AssetType::Texture3D:
      return std::make_shared<Texture3D>(asset.name, std::move(payload));
    case AssetType::Sprite:
      return std::make_shared<Sprite>(asset.name, std::move(payload));
  }
  // Each case returns or throws, so this is reached only by a value outside the enumerators.
  // Leaving out a `default` lets the compiler warn when a new type has no case.
  throw ContentError(where + ": unknown asset type");
}

}  // namespace Engine
