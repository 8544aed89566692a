/*
 * Turns JSON package descriptions into live UI trees. AddPackage gets the description from a
 * loader, ReadDescription checks it and turns it into items with a tree of nodes each, and the
 * package goes into a registry shared by the static functions. CreateObject and
 * CreateObjectFromURL pick an item, and Build and Fill call each other down its tree to make the
 * objects. URLs are looked up in the registry when an object is built, so the packages they name
 * have to be added by then. Mistakes in a description throw PackageError, while trouble during
 * building is logged and the build goes on.
 */
#include "platform/xui/Package.h"

#include "platform/engine/content/Asset.h"
#include "platform/engine/content/Resources.h"
#include "platform/engine/content/SkeletonData.h"
#include "platform/engine/content/TextAsset.h"
#include "platform/engine/content/UiPackageAsset.h"
#include "platform/engine/host/Console.h"
#include "platform/xui/Button.h"
#include "platform/xui/Graph.h"
#include "platform/xui/Image.h"
#include "platform/xui/ItemList.h"
#include "platform/xui/SkeletonObject.h"
#include "platform/xui/TextField.h"
#include "platform/xui/Transition.h"
#include "platform/xui/UIComponent.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>

namespace XUI {

namespace {

constexpr std::string_view kScheme = "ui://";
// The fixed length lets an id URL join package id and item id without a separator and still be
// split again.
constexpr size_t kPackageIdLength = 8;
constexpr size_t kMaxNameLength = 1024;

// The registry: packages by path, each also found by name and id.
struct Registry {
  // Searched one by one, in the order of adding; a reload keeps the place of the package it
  // replaces.
  std::vector<std::shared_ptr<Package>> packages;
};
Registry& Packages() {
  // Built on the first call, so code that runs during static initialisation can use it too.
  static Registry registry;
  return registry;
}

// Reads one description, collecting the JSON path of every value for its error messages.
class Reader {
 public:
  Reader(std::string where) : where_(std::move(where)) {}

  // After the description's name a message reads like "$.items[2].width: expected a number", with
  // the path put together by Member and Element. It never returns, so the functions below go on
  // without testing a result.
  [[noreturn]] void Fail(const std::string& path, const std::string& why) const {
    throw PackageError(where_ + ": " + path + ": " + why);
  }
  // The reference points into the parsed document, which has to outlive it; ReadDescription holds
  // the document for the whole read.
  const boost::json::object& Object(const boost::json::value& v, const std::string& path) const {
    if (!v.is_object()) Fail(path, "expected an object");
    return v.as_object();
  }
  const boost::json::array& Array(const boost::json::value& v, const std::string& path) const {
    if (!v.is_array()) Fail(path, "expected an array");
    return v.as_array();
  }
  std::string String(const boost::json::value& v, const std::string& path) const {
    if (!v.is_string()) Fail(path, "expected a string");
    // The size counts bytes, and exactly 1,048,576 of them still pass.
    if (v.as_string().size() > 1 << 20) Fail(path, "the text is longer than 1 MiB");
    return std::string(v.as_string());
  }
  std::string Name(const boost::json::value& v, const std::string& path) const {
    std::string name = String(v, path);
    if (name.size() > kMaxNameLength) Fail(path, "a name is at most " + std::to_string(kMaxNameLength) + " bytes");
    return name;
  }
  float Number(const boost::json::value& v, const std::string& path) const {
    if (!v.is_number()) Fail(path, "expected a number");
    const double d = v.to_number<double>();
    // Within this limit a whole number survives the conversion to float exactly, since a float
    // holds every whole number up to 16,777,216.
    if (!std::isfinite(d) || std::fabs(d) > 1e7) Fail(path, "the number must be finite and within +-10,000,000");
    return static_cast<float>(d);
  }
  // `low` and `high` have to fit an int, because the last cast relies on the range check. A number
  // written with a fraction, such as 1.0, is parsed as a double and refused.
  int Integer(const boost::json::value& v, const std::string& path, int64_t low, int64_t high) const {
    if (!v.is_int64() && !v.is_uint64()) Fail(path, "expected an integer");
    // Values above INT64_MAX arrive as unsigned; capping them keeps the cast from turning
    // negative, and the range check then refuses them.
    const int64_t n = v.is_int64() ? v.as_int64() : static_cast<int64_t>(std::min<uint64_t>(v.as_uint64(), INT64_MAX));
    if (n < low || n > high) Fail(path, "expected an integer in " + std::to_string(low) + ".." + std::to_string(high));
    return static_cast<int>(n);
  }
  bool Bool(const boost::json::value& v, const std::string& path) const {
    if (!v.is_bool()) Fail(path, "expected true or false");
    return v.as_bool();
  }
  // Refuses a key outside the list, so a misspelt "widht" is an error that shows the allowed keys
  // instead of a setting that silently keeps its default.
  void Keys(const boost::json::object& o, const std::string& path, std::initializer_list<std::string_view> keys) const {
    for (const auto& member : o) {
      if (std::find(keys.begin(), keys.end(), member.key()) == keys.end()) {
        std::string list;
        for (auto k : keys) list += (list.empty() ? "" : ", ") + std::string(k);
        Fail(path + "." + std::string(member.key()), "unknown key (" + list + ")");
      }
    }
  }
  static std::string Member(const std::string& path, std::string_view key) { return path + "." + std::string(key); }
  static std::string Element(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

  // "#rrggbb" or "#rrggbbaa".
  Color ColorValue(const boost::json::value& v, const std::string& path) const {
    const std::string text = String(v, path);
    // Reads the two digits from `at` as a value from 0 to 1. "#ff8000" gives 255/255 = 1, 128/255
    // = about 0.502 and 0, with alpha 1 because the last pair is absent. It relies on the length
    // test below having run before the first call.
    auto hex = [&](size_t at) {
      int value = 0;
      for (size_t i = at; i < at + 2; ++i) {
        const char c = text[i];
        value *= 16;
        if (c >= '0' && c <= '9') value += c - '0';
        else if (c >= 'a' && c <= 'f') value += c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') value += c - 'A' + 10;
        else Fail(path, "a colour is written #rrggbb or #rrggbbaa");
      }
      return static_cast<float>(value) / 255.0f;
    };
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') Fail(path, "a colour is written #rrggbb or #rrggbbaa");
    return Color{hex(1), hex(3), hex(5), text.size() == 9 ? hex(7) : 1.0f};
  }

  // Fills `node` from one JSON object and calls itself for the children. Keys are looked up by
  // name, so their order in the JSON does not matter, but the order of the steps here does: the
  // kind and "src" have to be known before "children" is judged. Absent keys leave the defaults of
  // PackageNode.
  void Node(const boost::json::value& value, const std::string& path, PackageNode& node, int depth) {
    // An item's own node has depth 0, and a node at exactly kMaxDepth is still accepted.
    if (depth > Package::kMaxDepth) Fail(path, "nodes nest deeper than " + std::to_string(Package::kMaxDepth) + " levels");
    if (++nodes_ > Package::kMaxNodes) Fail(path, "more than " + std::to_string(Package::kMaxNodes) + " nodes");
    const auto& o = Object(value, path);
    // Items are read by this same function, which is why "id" is allowed here although nothing
    // below reads it.
    Keys(o, path, {"type", "name", "x", "y", "width", "height", "alpha", "visible", "sortingOrder", "relations", "color",
                   "text", "textId", "font", "fontSize", "align", "title", "src", "children", "transitions",
                   "defaultItem", "layout", "lineGap", "items", "skeleton", "animation", "loop", "id"});
    if (const auto* v = o.if_contains("type")) node.type = String(*v, Member(path, "type"));
    static const std::map<std::string, NodeKind, std::less<>> kTypes = {
        {"component", NodeKind::Component}, {"button", NodeKind::Button}, {"text", NodeKind::Text},
        {"graph", NodeKind::Graph},         {"image", NodeKind::Image},   {"list", NodeKind::List},
        {"skeleton", NodeKind::Skeleton}};
    // Without a "type", the default text of PackageNode is looked up in the same way.
    const auto kind = kTypes.find(node.type);
    if (kind != kTypes.end()) node.kind = kind->second;
    if (kind == kTypes.end()) {
      Fail(Member(path, "type"), "unknown node type \"" + node.type + "\" (component, button, text, graph, image, list, skeleton)");
    }
    if (const auto* v = o.if_contains("name")) node.name = Name(*v, Member(path, "name"));
    if (const auto* v = o.if_contains("x")) node.x = Number(*v, Member(path, "x"));
    if (const auto* v = o.if_contains("y")) node.y = Number(*v, Member(path, "y"));
    // Sizes, alpha and line gap are pulled into range instead of refused: a width of -5 becomes 0
    // and an alpha of 1.5 becomes 1. Font size, item count and transition duration fail when out
    // of range.
    if (const auto* v = o.if_contains("width")) node.width = std::max(0.0f, Number(*v, Member(path, "width")));
    if (const auto* v = o.if_contains("height")) node.height = std::max(0.0f, Number(*v, Member(path, "height")));
    if (const auto* v = o.if_contains("alpha")) node.alpha = std::clamp(Number(*v, Member(path, "alpha")), 0.0f, 1.0f);
    if (const auto* v = o.if_contains("visible")) node.visible = Bool(*v, Member(path, "visible"));
    if (const auto* v = o.if_contains("sortingOrder")) {
      node.sortingOrder = Integer(*v, Member(path, "sortingOrder"), INT32_MIN, INT32_MAX);
    }
    if (const auto* v = o.if_contains("color")) {
      node.color = ColorValue(*v, Member(path, "color"));
      // Fill sets a colour only with this flag, so a node without "color" keeps the colour its
      // object was made with.
      node.hasColor = true;
    }
    if (const auto* v = o.if_contains("relations")) {
      const auto& list = Array(*v, Member(path, "relations"));
      for (size_t i = 0; i < list.size(); ++i) {
        const std::string at = Element(Member(path, "relations"), i);
        const auto& r = Object(list[i], at);
        Keys(r, at, {"target", "type"});
        PackageNode::Relation relation;
        if (const auto* t = r.if_contains("target")) relation.target = Name(*t, Member(at, "target"));
        // An empty JSON object is a complete relation: no target means the parent, and no type
        // means size.
        const std::string type = r.contains("type") ? String(r.at("type"), Member(at, "type")) : "size";
        if (type == "size") relation.type = RelationType::Size;
        else if (type == "width") relation.type = RelationType::Width;
        else if (type == "height") relation.type = RelationType::Height;
        else Fail(Member(at, "type"), "a relation type is size, width or height");
        node.relations.push_back(std::move(relation));
      }
    }
    if (const auto* v = o.if_contains("text")) node.text = String(*v, Member(path, "text"));
    if (const auto* v = o.if_contains("textId")) node.textId = Name(*v, Member(path, "textId"));
    if (const auto* v = o.if_contains("font")) node.font = Name(*v, Member(path, "font"));
    if (const auto* v = o.if_contains("fontSize")) {
      node.fontSize = Number(*v, Member(path, "fontSize"));
      if (node.fontSize <= 0.0f || node.fontSize > 1000.0f) Fail(Member(path, "fontSize"), "a font size lies in (0, 1000]");
    }
    if (const auto* v = o.if_contains("align")) {
      node.align = String(*v, Member(path, "align"));
      if (node.align != "left" && node.align != "center" && node.align != "right") {
        Fail(Member(path, "align"), "an alignment is left, center or right");
      }
      // Other words were refused just above, so what is neither center nor right is left.
      node.textAlign = node.align == "center" ? TextAlign::Center : node.align == "right" ? TextAlign::Right : TextAlign::Left;
    }
    if (const auto* v = o.if_contains("title")) node.title = String(*v, Member(path, "title"));
    if (const auto* v = o.if_contains("src")) node.src = Name(*v, Member(path, "src"));
    if (const auto* v = o.if_contains("defaultItem")) node.defaultItem = Name(*v, Member(path, "defaultItem"));
    if (const auto* v = o.if_contains("layout")) {
      node.layout = String(*v, Member(path, "layout"));
      if (node.layout != "column" && node.layout != "row") Fail(Member(path, "layout"), "a list layout is column or row");
    }
    if (const auto* v = o.if_contains("lineGap")) node.lineGap = std::max(0.0f, Number(*v, Member(path, "lineGap")));
    if (const auto* v = o.if_contains("items")) node.items = Integer(*v, Member(path, "items"), 0, 1000);
    if (const auto* v = o.if_contains("skeleton")) node.skeleton = Name(*v, Member(path, "skeleton"));
    if (const auto* v = o.if_contains("animation")) node.animation = Name(*v, Member(path, "animation"));
    if (const auto* v = o.if_contains("loop")) node.loop = Bool(*v, Member(path, "loop"));
    if (const auto* v = o.if_contains("transitions")) {
      const auto& list = Array(*v, Member(path, "transitions"));
      for (size_t i = 0; i < list.size(); ++i) {
        const std::string at = Element(Member(path, "transitions"), i);
        const auto& t = Object(list[i], at);
        Keys(t, at, {"name", "duration"});
        if (!t.contains("name") || !t.contains("duration")) Fail(at, "a transition needs \"name\" and \"duration\"");
        PackageNode::TransitionSpec spec{Name(t.at("name"), Member(at, "name")), Number(t.at("duration"), Member(at, "duration"))};
        if (spec.duration < 0.0f) Fail(Member(at, "duration"), "a duration is 0 seconds or more");
        node.transitions.push_back(std::move(spec));
      }
    }
    if (const auto* v = o.if_contains("children")) {
      if (node.kind != NodeKind::Component && node.kind != NodeKind::Button) {
        Fail(Member(path, "children"), "only components and buttons hold children");
      }
      if (!node.src.empty()) Fail(Member(path, "children"), "a node is made from \"src\" or from \"children\", not both");
      const auto& list = Array(*v, Member(path, "children"));
      // Names of the children read so far. A child's name is added after its own relations were
      // checked, so it does not count for itself, and later siblings do not count either. Fill
      // needs this, because it links each child as soon as that child is added. With children a, b
      // and c, a relation from b to a passes and one from b to c fails.
      std::set<std::string, std::less<>> earlier;
      for (size_t i = 0; i < list.size(); ++i) {
        PackageNode child;
        Node(list[i], Element(Member(path, "children"), i), child, depth + 1);
        for (const auto& relation : child.relations) {
          if (!relation.target.empty() && !earlier.contains(relation.target)) {
            Fail(Element(Member(path, "children"), i) + ".relations",
                 "no earlier sibling is named \"" + relation.target + "\"");
          }
        }
        earlier.insert(child.name);
        node.children.push_back(std::move(child));
      }
    }
  }

 private:
  std::string where_;
  // Adds up over all items, because one Reader serves the whole description; the node limit is
  // therefore per package, not per item.
  size_t nodes_ = 0;
};

// True for empty text too, so callers check the length themselves. Ids cannot hold a "/", which
// keeps id URLs apart from name URLs.
bool IsIdText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// The item a "src" names inside a package: an item id, an item name, or null.
const PackageItem* Resolve(const Package& package, std::string_view src) {
  // The id wins: when `src` is the id of one item and the name of another, the item with the id is
  // taken.
  if (const auto* item = package.GetItem(src)) return item;
  return package.GetItemByName(src);
}

// Finds a chain of in-package "src" references that leads back to an item.
void CheckCycles(const Package& package, const PackageNode& node, std::vector<const PackageItem*>& chain,
                 const std::string& where) {
  if ((node.kind == NodeKind::Component || node.kind == NodeKind::Button) && !node.src.empty() &&
      !node.src.starts_with(kScheme)) {
    const PackageItem* target = Resolve(package, node.src);
    if (target == nullptr) {
      throw PackageError(where + ": item \"" + chain.back()->name + "\": \"src\" names no item of the package: \"" +
                         node.src + "\"");
    }
    // With A holding B and B holding A, the chain grows to A, B, and the next target A is already
    // in it. A chain of kMaxDepth items without a repeat is refused with the same message.
    if (std::find(chain.begin(), chain.end(), target) != chain.end() ||
        static_cast<int>(chain.size()) >= Package::kMaxDepth) {
      throw PackageError(where + ": item \"" + chain.front()->name + "\" contains itself through \"" + target->name + "\"");
    }
    chain.push_back(target);
    CheckCycles(package, target->root, chain, where);
    // Taken off again so that only the current path counts: two siblings made from the same item
    // are not a cycle.
    chain.pop_back();
  }
  for (const auto& child : node.children) CheckCycles(package, child, chain, where);
}

// The view points into the caller's text, which has to outlive it. "a/b/c" gives "c", a path
// without a slash comes back whole, and one that ends in a slash gives an empty view.
std::string_view LastComponentView(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The view points into the asset, so the caller has to hold `object` while it reads the text. A
// null object or an asset of another type gives an empty view, which Load reports as not found.
std::string_view TextOf(const std::shared_ptr<Engine::EngineObject>& object) {
  if (auto ui = std::dynamic_pointer_cast<Engine::UiPackageAsset>(object)) return ui->text();
  if (auto text = std::dynamic_pointer_cast<Engine::TextAsset>(object)) return text->text();
  return {};
}

// Loads built-in package files; the resources keep them, so the toolkit only drops its reference.
std::shared_ptr<Engine::EngineObject> LoadBuiltIn(const std::string& name, const std::string&, ResourceKind,
                                                  DestroyMethod& method) {
  // With Unload, Release just drops the reference; Destroy would make it unload the asset.
  method = DestroyMethod::Unload;
  // The folder is cut off: a package path "UI/Main" becomes "UI/Main_fui" in Load, and "Main_fui"
  // is what the resources are asked for.
  return Engine::Resources::Load(LastComponent(name));
}

}  // namespace

// Works on the text alone: the result has no loader and no resources and is not registered. Load
// adds the first two, AddPackage does the last. The first mistake throws, so a package that comes
// back has passed every check made here.
std::shared_ptr<Package> Package::ReadDescription(std::string_view json, const std::string& where) {
  boost::json::parse_options options;
  // Each node level costs two JSON levels, the "children" array and the node's object. With three
  // levels used down to an item, 256 leaves room for about 126 levels of nodes below it.
  options.max_depth = 256;
  // With an error code the parser does not throw on bad JSON, so the mistake reaches the caller as
  // a PackageError like the others.
  boost::system::error_code ec;
  const boost::json::value doc = boost::json::parse(json, ec, {}, options);
  Reader reader(where);
  if (ec) reader.Fail("$", "not JSON: " + ec.message());
  const auto& root = reader.Object(doc, "$");
  reader.Keys(root, "$", {"format", "id", "name", "atlases", "items"});
  if (!root.contains("format") || reader.Integer(root.at("format"), "$.format", 0, INT32_MAX) != 1) {
    reader.Fail("$.format", "a package description has \"format\": 1");
  }
  auto package = std::make_shared<Package>();
  if (!root.contains("id") || !root.contains("name") || !root.contains("items")) {
    reader.Fail("$", "a package description needs \"id\", \"name\" and \"items\"");
  }
  package->id_ = reader.String(root.at("id"), "$.id");
  if (package->id_.size() != kPackageIdLength || !IsIdText(package->id_)) {
    reader.Fail("$.id", "a package id is 8 characters of 0-9 and a-z");
  }
  package->name_ = reader.Name(root.at("name"), "$.name");
  // A name URL is split at its first slash, so a slash in the package name would cut it in the
  // wrong place. Item names may hold slashes, as they come after the split.
  if (package->name_.empty() || package->name_.find('/') != std::string::npos) {
    reader.Fail("$.name", "a package name is not empty and holds no \"/\"");
  }
  if (const auto* v = root.if_contains("atlases")) {
    const auto& list = reader.Array(*v, "$.atlases");
    // Just the names are kept here; Load fetches the files.
    for (size_t i = 0; i < list.size(); ++i) package->atlases_.push_back(reader.Name(list[i], Reader::Element("$.atlases", i)));
  }
  const auto& items = reader.Array(root.at("items"), "$.items");
  if (items.size() > kMaxItems) reader.Fail("$.items", "more than " + std::to_string(kMaxItems) + " items");
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string path = Reader::Element("$.items", i);
    const auto& o = reader.Object(items[i], path);
    PackageItem item;
    if (!o.contains("id") || !o.contains("name") || !o.contains("type")) reader.Fail(path, "an item needs \"id\", \"name\" and \"type\"");
    item.id = reader.String(o.at("id"), Reader::Member(path, "id"));
    if (item.id.empty() || item.id.size() > 32 || !IsIdText(item.id)) {
      reader.Fail(Reader::Member(path, "id"), "an item id is 1 to 32 characters of 0-9 and a-z");
    }
    item.name = reader.Name(o.at("name"), Reader::Member(path, "name"));
    item.type = reader.String(o.at("type"), Reader::Member(path, "type"));
    if (item.type != "component" && item.type != "button" && item.type != "image") {
      reader.Fail(Reader::Member(path, "type"), "an item type is component, button or image");
    }
    // The item's JSON object is read a second time, now as the root node of its contents.
    reader.Node(items[i], path, item.root, 0);
    item.root.name = item.name;
    item.url = std::string(kScheme) + package->id_ + item.id;
    // The index is the place the item gets when it is pushed below. An index stays right while
    // items_ grows and moves its elements, which a pointer would not. emplace returns false for a
    // key that is taken, and that is how duplicates are found.
    if (!package->byId_.emplace(item.id, package->items_.size()).second) {
      reader.Fail(Reader::Member(path, "id"), "another item has the id \"" + item.id + "\"");
    }
    if (!package->byName_.emplace(item.name, package->items_.size()).second) {
      reader.Fail(Reader::Member(path, "name"), "another item is named \"" + item.name + "\"");
    }
    package->items_.push_back(std::move(item));
  }
  // Runs after all items are read, because "src" may name a later item, and because the chain
  // holds pointers into items_, which must not grow any more.
  for (const auto& item : package->items_) {
    std::vector<const PackageItem*> chain{&item};
    CheckCycles(*package, item.root, chain, where);
  }
  return package;
}

// Reads a package without registering it. No description means no package, and an empty one counts
// as missing. The loader is kept in the package, since SkeletonFor calls it later, when an object
// first needs a skeleton.
std::shared_ptr<Package> Package::Load(const std::string& assetPath, const LoadResource& loader) {
  if (!loader) throw PackageError("package \"" + assetPath + "\": no loader");
  DestroyMethod method = DestroyMethod::Unload;
  const std::string descriptionName = assetPath + "_fui";
  auto description = loader(descriptionName, ".json", ResourceKind::Description, method);
  const std::string_view text = TextOf(description);
  if (!description || text.empty()) {
    throw PackageError("package \"" + assetPath + "\": the package file \"" + descriptionName + "\" was not found");
  }
  auto package = ReadDescription(text, "package \"" + assetPath + "\" (" + descriptionName + ")");
  package->assetPath_ = assetPath;
  package->loader_ = loader;
  package->resources_.push_back({std::move(description), method});
  for (const auto& atlas : package->atlases_) {
    // Set anew for each file, so a loader that leaves it alone gets Unload and the choice for one
    // atlas does not carry over to the next.
    DestroyMethod atlasMethod = DestroyMethod::Unload;
    auto file = loader(atlas, ".png", ResourceKind::Atlas, atlasMethod);
    if (!file) {
      // Pictures draw as placeholders: a missing atlas is reported and the package still works.
      Engine::Console::Write(Engine::Severity::Warning,
                             "XUI: package \"" + package->name_ + "\": the package file \"" + atlas + "\" was not found");
      continue;
    }
    package->resources_.push_back({std::move(file), atlasMethod});
  }
  return package;
}

std::shared_ptr<Package> Package::AddPackage(const std::string& assetPath) {
  return AddPackage(assetPath, &LoadBuiltIn, false);
}

std::shared_ptr<Package> Package::AddPackage(const std::string& assetPath, LoadResource loader) {
  return AddPackage(assetPath, std::move(loader), false);
}

// Loads the new package before it puts anything into the registry, so an exception from reading
// leaves the old package in use. Without `reload`, a known package is returned as it is and
// `loader` is not called.
std::shared_ptr<Package> Package::AddPackage(const std::string& assetPath, LoadResource loader, bool reload) {
  auto& packages = Packages().packages;
  // A package is known by its path, and by the name the path ends in: "UI/GengXin" added from
  // the resources is the package a later "GengXin" asks for.
  const std::string_view shortName = LastComponentView(assetPath);
  // Paths are compared whole, but the name is compared with the last part only, so "Other/Main"
  // also finds a package named "Main" that was added from "UI/Main".
  auto same = [&](const std::shared_ptr<Package>& p) { return p->assetPath_ == assetPath || p->name_ == shortName; };
  const auto existing = std::find_if(packages.begin(), packages.end(), same);
  if (existing != packages.end() && !reload) return *existing;
  auto package = Load(assetPath, loader);
  const Package* replaced = existing != packages.end() ? existing->get() : nullptr;
  // Name and id come from the description, not from the path, so a clash shows only after loading.
  // The package being replaced is left out, since a reload usually brings the same name and id
  // again.
  for (const auto& other : packages) {
    if (other.get() == replaced) continue;
    if (other->name_ == package->name_ || other->id_ == package->id_) {
      package->Release();
      // The new package already holds its files, hence the release before the throw.
      throw PackageError("package \"" + assetPath + "\": a package of the same name or id (\"" + other->name_ + "\", " +
                         other->id_ + ") was added from \"" + other->assetPath_ + "\"");
    }
  }
  const auto again = std::find_if(packages.begin(), packages.end(),
                                  [&](const std::shared_ptr<Package>& p) { return p.get() == replaced; });
  // The new package takes over the slot of the old one, so the order of the registry does not
  // change.
  if (replaced != nullptr && again != packages.end()) {
    (*again)->Release();
    *again = package;
  } else {
    packages.push_back(package);
  }
  return package;
}

// Gives the files back in the way the loader chose: Destroy unloads an asset outright, Unload only
// drops the reference. The items stay, so whoever still holds the package can look them up.
void Package::Release() {
  for (auto& held : resources_) {
    if (held.method == DestroyMethod::Destroy) {
      if (auto asset = std::dynamic_pointer_cast<Engine::Asset>(held.object)) asset->Unload();
    }
  }
  resources_.clear();
  skeletons_.clear();
}

// Takes a name, an id or the full path and removes the first package that matches; without a match
// it does nothing. PackageItem pointers die with the last shared pointer to their package, so they
// must not be kept across this call.
void Package::RemovePackage(std::string_view nameOrId) {
  auto& packages = Packages().packages;
  for (auto it = packages.begin(); it != packages.end(); ++it) {
    if ((*it)->name_ == nameOrId || (*it)->id_ == nameOrId || (*it)->assetPath_ == nameOrId) {
      (*it)->Release();
      // erase invalidates `it`, so the loop must not go on after this.
      packages.erase(it);
      return;
    }
  }
}

void Package::RemoveAllPackages() {
  // The list is taken out first, so code that runs during the releases already sees an empty
  // registry. The contents of a moved-from vector are unspecified, which is why it is cleared as
  // well.
  auto packages = std::move(Packages().packages);
  Packages().packages.clear();
  for (auto& package : packages) package->Release();
}

// Compares whole names and, unlike AddPackage, does not look at paths. Null when nothing matches.
std::shared_ptr<Package> Package::GetByName(std::string_view name) {
  for (const auto& package : Packages().packages) {
    if (package->name_ == name) return package;
  }
  return nullptr;
}

std::shared_ptr<Package> Package::GetById(std::string_view id) {
  for (const auto& package : Packages().packages) {
    if (package->id_ == id) return package;
  }
  return nullptr;
}

// The returned list is a copy: it keeps the packages alive and does not follow later additions or
// removals.
std::vector<std::shared_ptr<Package>> Package::GetPackages() { return Packages().packages; }

// The pointer belongs to the package and stays good as long as the package lives, because items_
// does not change once the description is read.
const PackageItem* Package::GetItem(std::string_view id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &items_[it->second];
}

const PackageItem* Package::GetItemByName(std::string_view name) const {
  const auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &items_[it->second];
}

// Goes from names to the id form of the URL; an unknown package or item gives an empty string.
std::string Package::GetItemURL(std::string_view pkgName, std::string_view resName) {
  auto package = GetByName(pkgName);
  if (!package) return {};
  const PackageItem* item = package->GetItemByName(resName);
  if (item == nullptr) return {};
  return std::string(kScheme) + package->id_ + item->id;
}

const PackageItem* Package::GetItemByURL(std::string_view url) {
  if (!url.starts_with(kScheme)) return nullptr;
  const std::string_view rest = url.substr(kScheme.size());
  if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
    auto package = GetByName(rest.substr(0, slash));
    return package ? package->GetItemByName(rest.substr(slash + 1)) : nullptr;
  }
  // 8 characters or fewer leave nothing for the item id.
  if (rest.size() <= kPackageIdLength) return nullptr;
  auto package = GetById(rest.substr(0, kPackageIdLength));
  return package ? package->GetItem(rest.substr(kPackageIdLength)) : nullptr;
}

std::shared_ptr<UIObject> Package::CreateObject(std::string_view pkgName, std::string_view resName) {
  auto package = GetByName(pkgName);
  return package ? package->CreateObject(resName) : nullptr;
}

// Splits the URL as GetItemByURL does, but needs the package as well as the item, since Build has
// to run on the package that owns the item.
std::shared_ptr<UIObject> Package::CreateObjectFromURL(std::string_view url) {
  if (!url.starts_with(kScheme)) return nullptr;
  const std::string_view rest = url.substr(kScheme.size());
  if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
    return CreateObject(rest.substr(0, slash), rest.substr(slash + 1));
  }
  if (rest.size() <= kPackageIdLength) return nullptr;
  // Held until Build returns, so the package lives on even if it leaves the registry meanwhile.
  auto package = GetById(rest.substr(0, kPackageIdLength));
  if (!package) return nullptr;
  const PackageItem* item = package->GetItem(rest.substr(kPackageIdLength));
  return item ? package->Build(item->root, item, 0) : nullptr;
}

// `resName` may be an item's id or its name, with the id tried first. Null when it is neither.
std::shared_ptr<UIObject> Package::CreateObject(std::string_view resName) {
  const PackageItem* item = Resolve(*this, resName);
  return item ? Build(item->root, item, 0) : nullptr;
}

// Makes the object for `node` and, through Fill, everything below it. `item` is set when `node` is
// the root of that item and null for a node inside one; it decides whether "src" is followed and
// whether the object gets a resource URL. Null comes back only when the nesting is too deep.
std::shared_ptr<UIObject> Package::Build(const PackageNode& node, const PackageItem* item, int depth) {
  // Cross-package references can form a loop that no single description shows.
  if (depth > kMaxDepth) {
    Engine::Console::Write(Engine::Severity::Error, "XUI: package \"" + name_ + "\": components nest deeper than " +
                                                        std::to_string(kMaxDepth) + " levels at \"" + node.name + "\"");
    return nullptr;
  }
  const bool composite = node.kind == NodeKind::Component || node.kind == NodeKind::Button;
  // A node made from another item takes that item's contents, then its own placement.
  if (composite && !node.src.empty() && item == nullptr) {
    std::shared_ptr<UIObject> object;
    if (node.src.starts_with(kScheme)) {
      const std::string_view rest = std::string_view(node.src).substr(kScheme.size());
      const size_t slash = rest.find('/');
      // The owner is looked up as well as the item because it has to do the building: a plain
      // "src" inside the target is resolved in the owner's items, and skeletons come through the
      // owner's loader.
      auto owner = slash != std::string_view::npos ? GetByName(rest.substr(0, slash)) : GetById(rest.substr(0, kPackageIdLength));
      const PackageItem* target = owner ? GetItemByURL(node.src) : nullptr;
      if (target != nullptr) object = owner->Build(target->root, target, depth + 1);
    } else if (const PackageItem* target = Resolve(*this, node.src)) {
      object = Build(target->root, target, depth + 1);
    }
    // Reached for an unknown package or item, and also when the nested Build stopped at the depth
    // limit. An empty component then takes the node's name and place, so siblings can still use it
    // as a relation target.
    if (!object) {
      Engine::Console::Write(Engine::Severity::Warning,
                             "XUI: package \"" + name_ + "\": \"" + node.name + "\" names no item: \"" + node.src + "\"");
      object = UIObject::Make<UIComponent>();
    }
    // From here on the node's values replace those that Fill took from the item's root, the item's
    // name among them.
    object->SetName(node.name);
    object->SetXY(node.x, node.y);
    // A node without width and height keeps the size of the item. The item's contents are already
    // built at this point.
    if (node.width > 0.0f || node.height > 0.0f) object->SetSize(node.width, node.height);
    object->SetAlpha(node.alpha);
    object->SetVisible(node.visible);
    object->SetSortingOrder(node.sortingOrder);
    if (node.kind == NodeKind::Button && !node.title.empty()) {
      // The item behind "src" may be of another kind than the node says, hence a cast that can
      // fail.
      if (auto* button = dynamic_cast<Button*>(object.get())) button->SetTitle(node.title);
    }
    return object;
  }

  std::shared_ptr<UIObject> object;
  // The same object as `object`, seen as a component for Fill; it stays null for text, graph,
  // image and skeleton.
  UIComponent* component = nullptr;
  switch (node.kind) {
    case NodeKind::Component: {
      auto made = UIObject::Make<UIComponent>();
      component = made.get();
      object = std::move(made);
      break;
    }
    case NodeKind::Button: {
      auto made = UIObject::Make<Button>();
      component = made.get();
      object = std::move(made);
      break;
    }
    case NodeKind::List: {
      auto made = UIObject::Make<ItemList>();
      component = made.get();
      object = std::move(made);
      break;
    }
    case NodeKind::Text: object = UIObject::Make<TextField>(); break;
    case NodeKind::Graph: object = UIObject::Make<Graph>(); break;
    case NodeKind::Image: object = UIObject::Make<Image>(); break;
    case NodeKind::Skeleton: object = UIObject::Make<SkeletonObject>(); break;
  }
  // ItemList matches pooled items by this URL, so an item's root has to carry it for reuse to
  // work. Plain nodes inside an item get none.
  if (item != nullptr) object->SetResourceURL(item->url);
  Fill(*object, component, node, depth);
  return object;
}

// Sets the properties of the object's kind first, then adds transitions and children to
// components, buttons and lists. The size is set before the children are made, so the parent has
// its described size when their relations are added.
void Package::Fill(UIObject& object, UIComponent* component, const PackageNode& node, int depth) {
  object.SetName(node.name);
  object.SetXY(node.x, node.y);
  object.SetSize(node.width, node.height);
  object.SetAlpha(node.alpha);
  object.SetVisible(node.visible);
  object.SetSortingOrder(node.sortingOrder);
  // The kind decides the object's class (Build made it): no casts to find out.
  switch (node.kind) {
    case NodeKind::Text: {
      auto& text = static_cast<TextField&>(object);
      text.SetText(node.text);
      if (!node.font.empty()) text.SetFont(node.font);
      if (node.fontSize > 0.0f) text.SetFontSize(node.fontSize);
      if (node.hasColor) text.SetColor(node.color);
      text.SetAlign(node.textAlign);
      if (!node.textId.empty()) text.SetTextId(node.textId);
      return;
    }
    case NodeKind::Graph:
      if (node.hasColor) static_cast<Graph&>(object).SetColor(node.color);
      return;
    case NodeKind::Image: {
      const PackageItem* picture = node.src.empty() ? nullptr : Resolve(*this, node.src);
      // The name of the item found, else "src" as written, else the node's own name. With an item
      // "n7" named "cat", a "src" of "n7" gives "cat".
      static_cast<Image&>(object).SetSource(picture ? picture->name : (node.src.empty() ? node.name : node.src));
      return;
    }
    case NodeKind::Skeleton: {
      auto& skeleton = static_cast<SkeletonObject&>(object);
      skeleton.SetSkeletonName(node.skeleton);
      if (node.skeleton.empty()) return;
      // Read before SetSkeleton and written back after it, so that a size from the description
      // wins. With both at 0, whatever size SetSkeleton leaves is kept.
      const float w = object.width();
      const float h = object.height();
      skeleton.SetSkeleton(SkeletonFor(node.skeleton));
      if (w > 0.0f || h > 0.0f) object.SetSize(w, h);
      // A skeleton that could not be loaded was already reported by SkeletonFor, so this warns
      // only about a missing animation.
      if (!node.animation.empty() && skeleton.skeleton() && !skeleton.Play(node.animation, node.loop)) {
        Engine::Console::Write(Engine::Severity::Warning, "XUI: package \"" + name_ + "\": skeleton \"" + node.skeleton +
                                                              "\" has no animation \"" + node.animation + "\"");
      }
      return;
    }
    case NodeKind::List: {
      auto& list = static_cast<ItemList&>(object);
      // Has to come before SetNumItems, which makes the items from it. The list looks this URL up
      // in the registry, so its package has to be added by then; otherwise the list stays empty.
      // No renderer is set yet, so the items keep their described contents.
      list.SetDefaultItem(node.defaultItem);
      list.SetLayout(node.layout == "row" ? ListLayout::Row : ListLayout::Column);
      list.SetLineGap(node.lineGap);
      if (node.items > 0) list.SetNumItems(node.items);
      // Goes on instead of returning, because a list may have transitions. It has no children to
      // add, since Node refuses them for lists.
      break;
    }
    case NodeKind::Component:
    case NodeKind::Button:
      break;
  }
  if (component == nullptr) return;
  for (const auto& spec : node.transitions) component->AddTransition(std::make_unique<Transition>(spec.name, spec.duration));
  for (const auto& childNode : node.children) {
    auto child = Build(childNode, nullptr, depth + 1);
    // Null means the depth limit was reached: this branch ends here and the rest of the tree is
    // still built.
    if (!child) continue;
    component->AddChild(child);
    for (const auto& relation : childNode.relations) {
      // A named target is a sibling added in an earlier turn of the outer loop, which Node has
      // checked.
      std::shared_ptr<UIObject> target =
          relation.target.empty() ? component->shared_from_this() : component->GetChild(relation.target);
      if (target) child->AddRelation(target, relation.type);
    }
  }
  // Comes after the children because SetTitle writes into the child named "title", which has to
  // exist by then. A title on the node thus replaces the text described for that child.
  if (node.kind == NodeKind::Button && !node.title.empty()) static_cast<Button*>(component)->SetTitle(node.title);
}

// Loads a skeleton on first use and remembers the outcome, null included, so a missing or broken
// file is asked for and reported once, however many nodes name it. Release empties this memory.
std::shared_ptr<const Skeleton> Package::SkeletonFor(const std::string& name) {
  if (const auto it = skeletons_.find(name); it != skeletons_.end()) return it->second;
  std::shared_ptr<const Skeleton> skeleton;
  DestroyMethod method = DestroyMethod::Unload;
  auto file = loader_ ? loader_(name, ".json", ResourceKind::Skeleton, method) : nullptr;
  // A file of another type counts as not found and is not kept.
  if (auto data = std::dynamic_pointer_cast<Engine::SkeletonData>(file)) {
    try {
      skeleton = Skeleton::Read(data->bytes(), "skeleton \"" + name + "\"");
    } catch (const PackageError& e) {
      Engine::Console::Write(Engine::Severity::Error, std::string("XUI: ") + e.what());
    }
    // Kept even when reading failed, so that Release can give the file back in the way the loader
    // chose.
    resources_.push_back({std::move(file), method});
  } else {
    Engine::Console::Write(Engine::Severity::Warning,
                           "XUI: package \"" + name_ + "\": the skeleton \"" + name + "\" was not found");
  }
  skeletons_.emplace(name, skeleton);
  return skeleton;
}

}  // namespace XUI
