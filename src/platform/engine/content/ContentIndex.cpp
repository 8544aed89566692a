/*
 * Turns the JSON asset list of a bundle or a resources folder into checked entries, and writes
 * such a list back as text. Parse has a ContentJson reader build the document, walks it from the
 * root down to the single assets, and passes names and entry paths through the two check functions
 * as it goes. Those return a reason instead of throwing, so that Parse can add the JSON path
 * before it fails. A failed check throws, so the caller gets a complete index or none.
 */
#include "platform/engine/content/ContentIndex.h"

#include "platform/engine/content/ContentJson.h"
#include "platform/engine/content/ContentLimits.h"


namespace Engine {

// Compares whole segments, so "a..b" passes while "a/../b" does not. Without the test for a
// leading slash, "/a" would be reported as having an empty segment.
std::string ContentIndex::CheckEntryPath(std::string_view path) {
  if (path.empty()) return "the entry path is empty";
  if (path.find('\0') != std::string_view::npos) return "the entry path holds a NUL character";
  if (path.find('\\') != std::string_view::npos) return "the entry path holds a backslash";
  if (path.front() == '/') return "the entry path is absolute";
  size_t start = 0;
  // The bound is inclusive so that a trailing slash is caught: for "a/" the second round starts at
  // 2, the size of the path, and finds an empty segment.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty()) return "the entry path has an empty segment";
    if (segment == "..") return "the entry path has a \"..\" segment";
    if (segment == ".") return "the entry path has a \".\" segment";
    start = end + 1;
  }
  return {};
}

std::string ContentIndex::CheckAssetName(std::string_view name) {
  if (name.empty()) return "the asset name is empty";
  if (name.size() > ContentLimits::kMaxNameLength) return "the asset name is longer than 1024 bytes";
  if (name == "." || name == "..") return "the asset name is \".\" or \"..\"";
  // The explicit length 3 keeps the NUL in the set; a view made from the bare literal would end
  // before it.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return "the asset name holds \"/\", a backslash or NUL";
  }
  return {};
}

ContentIndex ContentIndex::Parse(std::string_view json, const std::string& source, bool requireName,
                                 NameIndex* byName) {
  const ContentJson reader(source);
  // The document is read once and dropped: one arena for all of it instead of an allocation per
  // string, array and object.
  const boost::json::value doc =
      reader.Parse(json, ContentLimits::kMaxJsonDepth, boost::json::make_shared_resource<boost::json::monotonic_resource>());
  const auto& root = reader.Object(doc, "$");
  reader.CheckKeys(root, "$", {"format", "name", "holdsScenes", "assets"});

  const auto* format = root.if_contains("format");
  if (!format) reader.Fail("$", "missing \"format\"");
  // The wide range separates two errors: 2 is reported as an unsupported format, while -1 or "1"
  // fails as not being an integer in range.
  if (reader.Integer(*format, "$.format", 0, 1000000) != kFormat) {
    reader.Fail("$.format", "unsupported format (this reader reads format 1)");
  }

  ContentIndex index;
  // An empty name is an error even where the name is optional; leaving the key out is the way to
  // have none.
  if (const auto* name = root.if_contains("name")) {
    index.name = reader.String(*name, "$.name");
    if (index.name.empty()) reader.Fail("$.name", "the name is empty");
  } else if (requireName) {
    reader.Fail("$", "missing \"name\"");
  }
  if (const auto* scenes = root.if_contains("holdsScenes")) index.holdsScenes = reader.Bool(*scenes, "$.holdsScenes");

  const auto* assets = root.if_contains("assets");
  if (!assets) reader.Fail("$", "missing \"assets\"");
  const auto& list = reader.Array(*assets, "$.assets");
  NameIndex names;
  names.reserve(list.size());
  // Needed for correctness, not just speed: `names` holds views into these elements, and a
  // reallocation could move the characters of short strings.
  index.assets.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    // Paths are spelt out only on failure: a bundle may list tens of thousands of assets.
    auto at = [i](std::string_view key = {}) {
      const std::string path = ContentJson::Element("$.assets", i);
      return key.empty() ? path : ContentJson::Member(path, key);
    };
    if (!list[i].is_object()) reader.Fail(at(), "expected an object");
    const auto& item = list[i].get_object();
    // Done by hand because CheckKeys wants a finished path, which would have to be built for each
    // asset.
    for (const auto& member : item) {
      const auto key = member.key();
      if (key != "name" && key != "type" && key != "entry" && key != "atlas") {
        reader.Fail(at(), "unknown key " + ContentJson::Quote(key));
      }
    }
    // The result views the document's memory, so it must be copied, as the assignments to `asset`
    // do, to outlive `doc`.
    auto text = [&](std::string_view key) -> std::string_view {
      const auto* value = item.if_contains(key);
      if (!value) reader.Fail(at(), "missing " + ContentJson::Quote(key));
      if (!value->is_string()) reader.Fail(at(key), "expected a string");
      return value->get_string();
    };
    AssetDescription asset;
    asset.name = text("name");
    if (auto why = CheckAssetName(asset.name); !why.empty()) reader.Fail(at("name"), why);
    const std::string_view type = text("type");
    if (!ParseAssetType(type, asset.type)) reader.Fail(at("type"), "unknown asset type " + ContentJson::Quote(type));
    asset.entry = text("entry");
    if (auto why = CheckEntryPath(asset.entry); !why.empty()) reader.Fail(at("entry"), why);
    // The mere presence of the key is an error for other types, even with an empty value.
    if (item.contains("atlas")) {
      if (asset.type != AssetType::SkeletonData) reader.Fail(at("atlas"), "only skeleton data has an atlas");
      asset.atlas = text("atlas");
    }
    index.assets.push_back(std::move(asset));
    // The key must view the string inside the vector, since the local `asset` has been moved from.
    // emplace refuses a name already present, so the second of two equal names is the one
    // reported.
    if (!names.emplace(std::string_view(index.assets.back().name), i).second) {
      reader.Fail(at("name"), "duplicate asset name " + ContentJson::Quote(index.assets.back().name));
    }
  }
  // Handed over only once the whole list has passed, so a failed Parse leaves the caller's map
  // untouched.
  if (byName) *byName = std::move(names);
  return index;
}

// Writes the values as they are, without the checks of Parse. Empty names and atlases are left
// out; Parse would reject an empty "name".
std::string ContentIndex::ToJson() const {
  boost::json::object root;
  root["format"] = kFormat;
  if (!name.empty()) root["name"] = name;
  root["holdsScenes"] = holdsScenes;
  boost::json::array list;
  list.reserve(assets.size());
  for (const auto& asset : assets) {
    boost::json::object item;
    item["name"] = asset.name;
    item["type"] = AssetTypeName(asset.type);
    item["entry"] = asset.entry;
    if (!asset.atlas.empty()) item["atlas"] = asset.atlas;
    list.push_back(std::move(item));
  }
  root["assets"] = std::move(list);
  return boost::json::serialize(root);
}

}  // namespace Engine
