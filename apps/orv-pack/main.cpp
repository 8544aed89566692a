// orv-pack: builds the content of an Orv game from a source folder, and inspects bundles.
//
//   orv-pack build SRC --out DIR [--resources-out RDIR] [--version N] [--store]
//   orv-pack inspect FILE
//
// `build` reads SRC/content.json and writes each bundle to DIR/<name>, the manifest bundle
// DIR/StreamingAssets, the built-in resources folder (when listed) and DIR/Version.txt.
// Every error names the file and the entry at fault; the exit code is then 1. Usage errors (an
// unknown subcommand or flag, a missing argument) exit with 2.

#include "SourceChecks.h"
#include "platform/engine/content/AssetReader.h"
#include "platform/engine/content/BundleManifestAsset.h"
#include "platform/engine/content/ContentBundle.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentIndex.h"
#include "platform/engine/content/ContentJson.h"
#include "platform/engine/content/ContentLimits.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/xui/Package.h"
#include "platform/xui/Skeleton.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iostream>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Engine::ContentError;
using Engine::ContentJson;

constexpr std::string_view kContentFile = "content.json";
// BundleName demands a ".bndl" ending, so no bundle listed in content.json can take this name.
constexpr std::string_view kManifestBundle = "StreamingAssets";

// The source folder: every file it hands out lies inside it, symbolic links resolved.
class SourceFolder {
 public:
  // Canonical form makes the root absolute and free of symbolic links. Read compares resolved file
  // paths with it part by part, which only works when both sides are in that form. A missing path
  // fails here too, since canonical needs an existing one.
  explicit SourceFolder(const std::string& path) {
    std::error_code ec;
    root_ = fs::canonical(path, ec);
    if (ec || !fs::is_directory(root_)) throw ContentError(path + ": not a folder");
  }

  const fs::path& Root() const { return root_; }

  // Reads `relative` (a "/"-separated path below the root); `where` locates the reference.
  std::string Read(const std::string& relative, const std::string& where) const {
    // This test looks only at the text of the path and runs before the disk is touched. The
    // resolved path is tested again below, because a link can lead elsewhere even when its path is
    // well formed.
    if (auto why = Engine::ContentIndex::CheckEntryPath(relative); !why.empty()) {
      throw ContentError(where + ": file " + ContentJson::Quote(relative) + ": " + why);
    }
    std::error_code ec;
    const fs::path file = fs::canonical(root_ / relative, ec);
    if (ec) throw ContentError(where + ": file " + ContentJson::Quote(relative) + ": " + ec.message());
    // With root /src, a link that resolves to /other/a gives "../other/a", whose first part is
    // "..", and is refused; /src/ui/a gives "ui/a" and passes. An empty result means no relative
    // path exists between the two.
    const fs::path inside = file.lexically_relative(root_);
    if (inside.empty() || *inside.begin() == "..") {
      throw ContentError(where + ": file " + ContentJson::Quote(relative) + " leads outside the source folder");
    }
    if (!fs::is_regular_file(file)) throw ContentError(where + ": " + ContentJson::Quote(relative) + " is not a file");
    const uintmax_t size = fs::file_size(file, ec);
    // The limit is tested before the buffer is allocated, so a huge file costs no memory.
    if (ec || size > Engine::ContentLimits::kMaxEntrySize) {
      throw ContentError(where + ": file " + ContentJson::Quote(relative) + " is larger than " +
                         std::to_string(Engine::ContentLimits::kMaxEntrySize) + " bytes");
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // A file that could not be opened, or that became shorter after its size was taken, fails here
    // instead of giving a partly filled string. An empty file passes and gives an empty string.
    if (!in || static_cast<uintmax_t>(in.gcount()) != size) {
      throw ContentError(where + ": file " + ContentJson::Quote(relative) + ": cannot read");
    }
    return bytes;
  }

 private:
  fs::path root_;
};

// Changes only A to Z, whatever the locale: "Hero_01" becomes "hero_01", and bytes above 127 stay
// as they are. The unsigned parameter keeps those bytes from turning negative in the comparisons.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

// Bundle names become file names beside each other, in lower case.
std::string BundleName(const ContentJson& json, const boost::json::value& value, const std::string& path) {
  // Lower-casing comes first, so "Config.BNDL" passes the suffix test and is returned as
  // "config.bndl". Callers can then compare bundle names directly.
  const std::string name = Lower(json.String(value, path));
  // The length test refuses a bare ".bndl", which has nothing before the ending, and keeps substr
  // within range.
  if (name.size() <= 5 || name.substr(name.size() - 5) != ".bndl") json.Fail(path, "a bundle name ends in \".bndl\"");
  if (!Engine::ContentIndex::CheckAssetName(name).empty()) json.Fail(path, "a bundle name is a plain file name");
  return name;
}

// The length test means "_fui" alone does not count, as no package name would be left. The
// comparison is case-sensitive.
bool IsPackageDescription(const std::string& name) { return name.size() > 4 && name.ends_with("_fui"); }

// Validates one payload as the runtime will read it and adds it to the writer.
void AddAsset(const SourceFolder& source, const Engine::AssetDescription& asset, std::string payload,
              std::optional<Engine::EntryCompression> compression, Engine::ContentWriter& writer) {
  // Each case either adds the asset through a special writer call and returns, or checks the
  // payload and breaks to the plain AddAsset at the end. Faults leave as exceptions before the
  // writer is given the asset.
  const std::string sourceName = source.Root().string();
  switch (asset.type) {
    case Engine::AssetType::AudioClip: {
      // The metadata's "data" names a file of the source folder; the bundle gets its bytes.
      std::string dataFile;
      const auto info =
          Engine::AssetReader::ReadAudioClipInfo(payload, Engine::AssetReader::Where(asset, sourceName), dataFile);
      // The place passed to Read is the path of the metadata file, so an error about the sound
      // data names the file that refers to it. Metadata without a data file gives an empty string
      // and reads nothing.
      std::string data = dataFile.empty() ? std::string() : source.Read(dataFile, (source.Root() / asset.entry).string());
      writer.AddAudioClip(asset.name, info, std::move(data), compression);
      return;
    }
    case Engine::AssetType::SkeletonData:
      // The UI toolkit plays skeletons: check the file as it will read it.
      try {
        // The parsed skeleton is thrown away; the call is made for its exceptions. The toolkit's
        // own error type is turned into ContentError with its text kept, and the bundle still gets
        // the original bytes.
        XUI::Skeleton::Read(std::string_view(payload), Engine::AssetReader::Where(asset, sourceName));
      } catch (const XUI::PackageError& e) {
        throw ContentError(e.what());
      }
      writer.AddSkeletonData(asset.name, std::move(payload), asset.atlas, compression);
      return;
    case Engine::AssetType::Template:
    case Engine::AssetType::AnimatorController:
    case Engine::AssetType::BundleManifest:
      Engine::AssetReader::Read(asset, payload, nullptr, sourceName);  // throws where the runtime would
      break;
    case Engine::AssetType::UiPackage:
      // A package's description is named <package>_fui; its atlases are kept as bytes.
      if (IsPackageDescription(asset.name)) {
        try {
          XUI::Package::ReadDescription(payload, Engine::AssetReader::Where(asset, sourceName));
        } catch (const XUI::PackageError& e) {
          throw ContentError(e.what());
        }
      }
      break;
    // These types are added without a check of their payload. The switch has no default label, so
    // a compiler that warns about unhandled enumerators points here when an asset type is added.
    case Engine::AssetType::Text:
    case Engine::AssetType::Material:
    case Engine::AssetType::Shader:
    case Engine::AssetType::Texture2D:
    case Engine::AssetType::Texture3D:
    case Engine::AssetType::Sprite:
      break;
  }
  writer.AddAsset(asset.name, asset.type, std::move(payload), compression);
}

// Reads the asset list at `path` into `writer`, validating every payload as the runtime will.
// Text and template payloads are also copied to `texts` (when given) for the checks across assets.
void AddAssets(const ContentJson& json, const SourceFolder& source, const boost::json::value& value,
               const std::string& path, Engine::ContentWriter& writer,
               std::vector<OrvPack::SourceText>* texts = nullptr) {
  const auto& list = json.Array(value, path);
  // Holds the lower-cased names seen so far in this list only; each call starts with an empty set,
  // so two bundles may hold assets of the same name.
  std::unordered_set<std::string> names;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string itemPath = ContentJson::Element(path, i);
    const auto& item = json.Object(list[i], itemPath);
    json.CheckKeys(item, itemPath, {"name", "type", "file", "atlas", "compression"});
    // The at() calls below would throw a bare library error for a missing key. Testing first gives
    // an error that names the entry and the key.
    for (std::string_view key : {"name", "type", "file"}) {
      if (!item.contains(key)) json.Fail(itemPath, "missing " + ContentJson::Quote(key));
    }
    // The fields are filled in a fixed order: the type must be parsed before the atlas is looked
    // at, because the atlas is accepted for one type only.
    Engine::AssetDescription asset;
    asset.name = json.String(item.at("name"), ContentJson::Member(itemPath, "name"));
    if (auto why = Engine::ContentIndex::CheckAssetName(asset.name); !why.empty()) {
      json.Fail(ContentJson::Member(itemPath, "name"), why);
    }
    // Letter case is ignored: built-in resources become files, and some file systems ignore it.
    if (!names.insert(Lower(asset.name)).second) {
      json.Fail(ContentJson::Member(itemPath, "name"), "another asset is named " + ContentJson::Quote(asset.name) +
                                                            " (letter case ignored)");
    }
    const std::string type = json.String(item.at("type"), ContentJson::Member(itemPath, "type"));
    if (!Engine::ParseAssetType(type, asset.type)) {
      json.Fail(ContentJson::Member(itemPath, "type"), "unknown asset type " + ContentJson::Quote(type) +
                                                            " (text, template, audio, animator, skeleton, manifest, uipackage, material, shader, texture2d, texture3d, sprite)");
    }
    asset.entry = json.String(item.at("file"), ContentJson::Member(itemPath, "file"));
    // Left empty when the entry has no "compression" key, which is different from either explicit
    // choice: the writer then falls back on the default that Build gave it.
    std::optional<Engine::EntryCompression> compression;
    if (const auto* c = item.if_contains("compression")) {
      const std::string text = json.String(*c, ContentJson::Member(itemPath, "compression"));
      if (text != "deflate" && text != "store") json.Fail(ContentJson::Member(itemPath, "compression"), "expected \"deflate\" or \"store\"");
      compression = text == "store" ? Engine::EntryCompression::Store : Engine::EntryCompression::Deflate;
    }
    if (const auto* atlas = item.if_contains("atlas")) {
      if (asset.type != Engine::AssetType::SkeletonData) json.Fail(ContentJson::Member(itemPath, "atlas"), "only skeleton data has an atlas");
      asset.atlas = json.String(*atlas, ContentJson::Member(itemPath, "atlas"));
    }

    // Joins the path of content.json and the position of the entry, so a file that cannot be read
    // is reported against the entry that asked for it.
    const std::string where = json.Source() + ": " + itemPath;
    std::string payload = source.Read(asset.entry, where);
    // The copy must be taken before the next call, which moves the payload away. Other asset types
    // are not copied, which spares a second copy of large binary data.
    if (texts && (asset.type == Engine::AssetType::Text || asset.type == Engine::AssetType::Template)) {
      texts->push_back({asset.name, asset.type, (source.Root() / asset.entry).string(), payload});
    }
    AddAsset(source, asset, std::move(payload), compression, writer);
  }
}


// Adds the template `name` whose ReferenceCollector lists every UI package file of the list at
// `path` under its own name: the UI layer finds package files by name through it.
void AddUiTemplate(const ContentJson& json, const boost::json::value& list, const std::string& path,
                   const std::string& name, Engine::ContentWriter& writer) {
  // The list is read with unchecked accessors, so AddAssets must have accepted the same list
  // first; it proves that each entry is an object with string "name" and "type" values.
  boost::json::array data;
  std::set<std::string> names;
  for (const auto& item : list.as_array()) {
    const auto& asset = item.as_object();
    if (asset.at("type").as_string() != "uipackage") continue;
    const std::string assetName(asset.at("name").as_string());
    // Key and asset are the same string: a package file "Main_fui" gives {"key": "Main_fui",
    // "asset": "Main_fui"}.
    data.push_back(boost::json::object{{"key", assetName}, {"asset", assetName}});
    names.insert(Lower(assetName));
  }
  if (names.contains(Lower(name))) json.Fail(path, "the UI template " + ContentJson::Quote(name) + " has the name of an asset of the list");
  if (data.empty()) json.Fail(path, "a UI template is asked for, but the list holds no uipackage asset");
  if (auto why = Engine::ContentIndex::CheckAssetName(name); !why.empty()) json.Fail(path, why);
  // The payload has the shape {"name": NAME, "components": [{"type": "ReferenceCollector",
  // "fields": {"data": [...]}}]}. The pairs are moved into it, so the test for an empty list has
  // to come before this line.
  boost::json::object collector{{"type", "ReferenceCollector"}, {"fields", boost::json::object{{"data", std::move(data)}}}};
  boost::json::object root{{"name", name}, {"components", boost::json::array{std::move(collector)}}};
  writer.AddAsset(name, Engine::AssetType::Template, boost::json::serialize(root));
}

// main binds the command-line options straight to these fields, so the defaults here are what a
// missing flag leaves. An empty resourcesOut means that the flag was not given.
struct BuildOptions {
  std::string source;
  std::string out;
  std::string resourcesOut;
  int32_t version = 0;
  bool store = false;
};

// Each entry of "bundles" becomes one ContentWriter and one manifest entry; the manifest bundle
// gets a further writer and the built-in resources a separate one. Returns 0 when all is written;
// a fault leaves as an exception, which main turns into exit code 1.
int Build(const BuildOptions& options) {
  const SourceFolder source(options.source);
  const std::string contentPath = (source.Root() / kContentFile).string();
  // content.json goes through the same Read as the assets, so the size limit and the rule against
  // leaving the folder hold for it as well.
  const std::string text = source.Read(std::string(kContentFile), source.Root().string());
  const ContentJson json(contentPath);
  const boost::json::value doc = json.Parse(text);
  const auto& root = json.Object(doc, "$");
  json.CheckKeys(root, "$", {"bundles", "resources", "resourcesUiTemplate"});
  if (!root.contains("bundles")) json.Fail("$", "missing \"bundles\"");
  const fs::path out(options.out);
  const auto defaultCompression = options.store ? Engine::EntryCompression::Store : Engine::EntryCompression::Deflate;

  // Everything is read and checked before the first file is written, so a failed build leaves
  // the content folder as it was.
  std::vector<Engine::BundleManifestEntry> manifest;
  std::vector<Engine::ContentWriter> writers;
  std::set<std::string> names;
  const auto& bundles = json.Array(root.at("bundles"), "$.bundles");
  for (size_t i = 0; i < bundles.size(); ++i) {
    const std::string path = ContentJson::Element("$.bundles", i);
    const auto& item = json.Object(bundles[i], path);
    json.CheckKeys(item, path, {"name", "dependencies", "holdsScenes", "assets", "uiTemplate"});
    if (!item.contains("name") || !item.contains("assets")) json.Fail(path, "a bundle needs \"name\" and \"assets\"");
    Engine::BundleManifestEntry entry;
    entry.name = BundleName(json, item.at("name"), ContentJson::Member(path, "name"));
    // Names are already lower case here, so "UI.bndl" and "ui.bndl" count as the same bundle. They
    // would otherwise be written to the same file.
    if (!names.insert(entry.name).second) {
      json.Fail(ContentJson::Member(path, "name"), "bundle " + ContentJson::Quote(entry.name) + " is listed twice");
    }
    if (const auto* deps = item.if_contains("dependencies")) {
      const std::string depsPath = ContentJson::Member(path, "dependencies");
      const auto& list = json.Array(*deps, depsPath);
      for (size_t d = 0; d < list.size(); ++d) {
        // Dependencies pass through BundleName like the names themselves, so a dependency written
        // "Config.bndl" matches the bundle stored as "config.bndl".
        entry.dependencies.push_back(BundleName(json, list[d], ContentJson::Element(depsPath, d)));
      }
    }
    // The reference is good only until the next emplace_back, which may move the vector's
    // elements. It is used within this turn of the loop alone.
    Engine::ContentWriter& writer = writers.emplace_back(entry.name);
    // Set before any asset is added, so that entries without a choice of their own find the
    // default from --store in place.
    writer.SetDefaultCompression(defaultCompression);
    if (const auto* scenes = item.if_contains("holdsScenes")) {
      writer.SetHoldsScenes(json.Bool(*scenes, ContentJson::Member(path, "holdsScenes")));
    }
    std::vector<OrvPack::SourceText> texts;
    AddAssets(json, source, item.at("assets"), ContentJson::Member(path, "assets"), writer, &texts);
    // The name is in lower case, so a bundle written "Config.bndl" in content.json gets this check
    // too.
    if (entry.name == "config.bndl") OrvPack::CheckConfigBundle(entry.name, texts);
    if (const auto* ui = item.if_contains("uiTemplate")) {
      const std::string uiPath = ContentJson::Member(path, "uiTemplate");
      // Must follow AddAssets, which validates the list that AddUiTemplate reads without checks.
      AddUiTemplate(json, item.at("assets"), uiPath, json.String(*ui, uiPath), writer);
    }
    // Comes last in the turn because it empties the entry, whose name is still needed above.
    manifest.push_back(std::move(entry));
  }

  // The manifest can only be built after the loop, when the name and dependencies of each bundle
  // are known. No writer is added after this one, so the reference stays good.
  Engine::ContentWriter& manifestWriter = writers.emplace_back(std::string(kManifestBundle));
  try {
    manifestWriter.AddAsset(std::string(kManifestBundle), Engine::AssetType::BundleManifest,
                            Engine::ContentWriter::ManifestPayload(manifest));
  } catch (const ContentError& e) {
    // The path of content.json is put in front, as that is where the bundle list behind the error
    // was written.
    throw ContentError(contentPath + ": " + e.what());
  }

  // Stays empty when no resources are listed, and the writing step below then skips them.
  std::optional<Engine::ContentWriter> resources;
  // An empty "resources" list is treated like a missing one: no --resources-out is needed, but
  // asking for a UI template is an error.
  if (const auto* list = root.if_contains("resources"); list && !json.Array(*list, "$.resources").empty()) {
    if (options.resourcesOut.empty()) json.Fail("$.resources", "built-in resources are listed: pass --resources-out DIR");
    // Version.txt lists every file of the content folder; built-in resources must not be among them.
    const fs::path rel = fs::weakly_canonical(options.resourcesOut).lexically_relative(fs::weakly_canonical(out));
    if (rel.empty() || *rel.begin() != "..") {
      throw ContentError(options.resourcesOut + ": the resources folder must lie outside " + options.out);
    }
    resources.emplace();
    resources->SetDefaultCompression(defaultCompression);
    std::vector<OrvPack::SourceText> texts;
    // Same order as for the bundles: the assets are validated first, then the checks across texts
    // run, then the UI template is built from the list.
    AddAssets(json, source, *list, "$.resources", *resources, &texts);
    OrvPack::CheckLanguageTables(texts);
    if (const auto* ui = root.if_contains("resourcesUiTemplate")) {
      AddUiTemplate(json, *list, "$.resourcesUiTemplate", json.String(*ui, "$.resourcesUiTemplate"), *resources);
    }
  } else if (root.contains("resourcesUiTemplate")) {
    json.Fail("$.resourcesUiTemplate", "a UI template is asked for, but no built-in resources are listed");
  }

  std::error_code ec;
  // The result is ignored and only the error code is tested, since the call returns false without
  // an error when the folder already exists.
  fs::create_directories(out, ec);
  if (ec) throw ContentError(options.out + ": cannot create the folder: " + ec.message());
  // The manifest writer was added last, so its bundle is written after the bundles it names. A
  // write that throws ends the build before Version.txt is touched.
  for (const auto& writer : writers) {
    writer.WriteBundle((out / writer.Name()).string());
    std::cout << writer.Name() << ": " << writer.AssetCount() << (writer.AssetCount() == 1 ? " asset\n" : " assets\n");
  }
  if (resources) {
    resources->WriteResourcesFolder(options.resourcesOut);
    std::cout << options.resourcesOut << ": " << resources->AssetCount() << " built-in assets\n";
  }
  // Has to come after the bundles are written, because the file lists what the content folder
  // holds.
  Engine::ContentWriter::WriteVersionFile(options.out, options.version);
  std::cout << (out / "Version.txt").string() << "\n";

  // Files of earlier builds are published too; say so rather than delete anything.
  names.insert(std::string(kManifestBundle));
  // Looks at the top level only, so a subfolder is reported as one entry. The notes go to the
  // error stream and leave the exit code at 0.
  for (const auto& file : fs::directory_iterator(out)) {
    const std::string name = file.path().filename().string();
    if (name != "Version.txt" && !names.count(name)) {
      std::cerr << "orv-pack: note: " << file.path().string() << " is not part of this build but is listed in Version.txt\n";
    }
  }
  return 0;
}

// Lists the assets and loads each one to prove that it reads. An asset that fails is reported and
// counted and the walk goes on, so one run shows all the bad ones; the result is 1 if there was at
// least one.
int Inspect(const std::string& file) {
  std::error_code ec;
  // The error code form does not throw for a missing path, which falls through to LoadFromFile and
  // is reported with its reason.
  if (fs::is_directory(file, ec)) {
    throw ContentError(file + " is a folder; inspect expects a bundle file (a .bndl file or StreamingAssets)");
  }
  std::string error;
  auto bundle = Engine::ContentBundle::LoadFromFile(file, &error);
  if (!bundle) throw ContentError(error);
  std::cout << "bundle " << bundle->Name() << (bundle->HoldsScenes() ? " (holds scenes)" : "") << "\n";
  int failures = 0;
  for (const auto& info : bundle->GetAssetInfos()) {
    std::cout << "  " << info.name << "  " << Engine::AssetTypeName(info.type) << "  " << info.size << " bytes";
    if (info.deflated) std::cout << " (deflated to " << info.compressedSize << ")";
    std::cout << "\n";
    // Assets of a bundle that holds scenes are listed but not loaded, so they cannot add to the
    // failures.
    if (bundle->HoldsScenes()) continue;
    try {
      auto asset = bundle->LoadAsset(info.name);
      // The cast gives null for other asset types, so only a manifest prints the lines below.
      if (auto manifest = std::dynamic_pointer_cast<Engine::BundleManifestAsset>(asset)) {
        for (const auto& entry : manifest->Entries()) {
          std::cout << "    " << entry.name;
          // A bundle with two dependencies prints as "a.bndl <- b.bndl, c.bndl"; one without any
          // prints its name alone.
          for (size_t d = 0; d < entry.dependencies.size(); ++d) std::cout << (d ? ", " : " <- ") << entry.dependencies[d];
          std::cout << "\n";
        }
      }
    } catch (const ContentError& e) {
      std::cerr << "orv-pack: " << e.what() << "\n";
      ++failures;
    }
  }
  return failures ? 1 : 0;
}

bool HasSubcommand(const CLI::App& app, std::string_view name) {
  // The empty filter asks for all registered subcommands. Called without an argument,
  // get_subcommands returns those parsed, which would be none here, as main calls this before
  // parsing.
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() == name) return true;
  }
  return false;
}

std::string SubcommandList(const CLI::App& app) {
  std::string list;
  for (const CLI::App* sub : app.get_subcommands({})) list += (list.empty() ? "" : ", ") + sub->get_name();
  return list;
}

// A usage error in words: an unknown flag is named with the subcommand it was given to.
std::string UsageError(const CLI::App& app, const CLI::ParseError& e) {
  // An unknown flag is looked for before the parser's own text is used. With "build SRC --ot D"
  // the parser may complain that --out is missing, while naming --ot shows the cause.
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (!sub->parsed()) continue;
    const std::string help = " (orv-pack " + sub->get_name() + " --help shows the flags)";
    for (const std::string& extra : sub->remaining()) {
      if (extra.starts_with("-")) return sub->get_name() + ": unknown flag " + extra + help;
    }
    return sub->get_name() + ": " + e.what() + help;
  }
  // Reached only when no subcommand was parsed, so a stray flag here was given to the program
  // itself.
  for (const std::string& extra : app.remaining()) {
    if (extra.starts_with("-")) return "unknown flag " + extra + " (orv-pack --help shows the subcommands)";
  }
  return std::string(e.what()) + " (subcommands: " + SubcommandList(app) + ")";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"orv-pack: builds and inspects Orv content bundles"};
  // Exactly one subcommand is needed, which is why the end of main can take "not build" to mean
  // inspect.
  app.require_subcommand(1);
  // Must be set before options and subcommands are added, because they take over the defaults in
  // force when they are created. The help text then shows the starting values of the bound
  // variables.
  app.option_defaults()->always_capture_default();

  BuildOptions build;
  auto* buildCommand = app.add_subcommand("build", "Build bundles, the manifest bundle and Version.txt from SRC/content.json");
  buildCommand->add_option("SRC", build.source, "Content source folder holding content.json")->required();
  buildCommand->add_option("--out", build.out, "Content folder to write (bundles, StreamingAssets, Version.txt)")->required();
  buildCommand->add_option("--resources-out", build.resourcesOut, "Folder for the built-in resources, outside --out");
  buildCommand->add_option("--version", build.version, "Version number written to Version.txt");
  buildCommand->add_flag("--store", build.store, "Store entries uncompressed unless an asset says otherwise");

  std::string inspectFile;
  auto* inspectCommand = app.add_subcommand("inspect", "List a bundle's assets and check that each one reads");
  inspectCommand->add_option("FILE", inspectFile, "Bundle file")->required();

  // A mistyped subcommand would otherwise read as a stray argument.
  if (argc > 1 && argv[1][0] != '-' && !HasSubcommand(app, argv[1])) {
    std::cerr << "orv-pack: unknown subcommand " << argv[1] << " (subcommands: " << SubcommandList(app)
              << "; orv-pack --help shows them)\n";
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "orv-pack: " << UsageError(app, e) << "\n";
    return 2;
  }
  try {
    if (buildCommand->parsed()) return Build(build);
    return Inspect(inspectFile);
  } catch (const std::exception& e) {
    std::cerr << "orv-pack: " << e.what() << "\n";
    return 1;
  }
}
