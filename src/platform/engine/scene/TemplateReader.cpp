/*
 * Turns JSON text into a tree of TemplateNode values, checking it strictly on the way. The text is
 * parsed whole, then read recursively from the root, each step carrying the JSON path that error
 * messages name. One reader serves one template, because its node count runs across the entire
 * tree. Absent optional keys leave the defaults of TemplateNode in place.
 */
#include "platform/engine/scene/TemplateReader.h"

#include "platform/engine/content/ContentJson.h"
#include "platform/engine/content/ContentLimits.h"

#include <cmath>

namespace Engine {

namespace {

class NodeReader {
 public:
  explicit NodeReader(const std::string& source) : json_(source) {}

  TemplateNode Read(std::string_view text) {
    const boost::json::value doc = json_.Parse(text);
    TemplateNode root;
    // The root is level 1, so a node at exactly kMaxTemplateDepth is accepted and a child of it is
    // refused.
    ReadNode(doc, "$", 1, root);
    return root;
  }

 private:
  void ReadNode(const boost::json::value& value, const std::string& path, unsigned depth, TemplateNode& node) {
    // Checked on entry, which also bounds how deep this recursion can go.
    if (depth > ContentLimits::kMaxTemplateDepth) json_.Fail(path, "the node tree is deeper than 64 levels");
    if (++nodes_ > ContentLimits::kMaxTemplateNodes) json_.Fail(path, "the template has more than 100000 nodes");
    const auto& o = json_.Object(value, path);
    // Refusing unknown keys turns a misspelled optional key into an error instead of a silently
    // used default.
    json_.CheckKeys(o, path, {"name", "position", "rotation", "scale", "active", "components", "children"});

    const auto* name = o.if_contains("name");
    if (!name) json_.Fail(path, "missing \"name\"");
    node.name = json_.String(*name, ContentJson::Member(path, "name"));
    if (const auto* v = o.if_contains("position")) node.position = Vec3(*v, ContentJson::Member(path, "position"));
    if (const auto* v = o.if_contains("scale")) node.scale = Vec3(*v, ContentJson::Member(path, "scale"));
    if (const auto* v = o.if_contains("rotation")) node.rotation = Rotation(*v, ContentJson::Member(path, "rotation"));
    if (const auto* v = o.if_contains("active")) node.active = json_.Bool(*v, ContentJson::Member(path, "active"));
    if (const auto* v = o.if_contains("components")) ReadComponents(*v, ContentJson::Member(path, "components"), node);
    if (const auto* v = o.if_contains("children")) {
      const std::string childrenPath = ContentJson::Member(path, "children");
      const auto& list = json_.Array(*v, childrenPath);
      // Checked before sizing the vector, so a huge list of empty nodes costs no memory.
      if (nodes_ + list.size() > ContentLimits::kMaxTemplateNodes) {
        json_.Fail(childrenPath, "the template has more than 100000 nodes");
      }
      // Sized once before the recursion, so the reference to each child stays valid while it is
      // filled. The count on entry is still needed: with a limit of 100000, a root with 60000
      // children passes, and so does its first child with 60000 more, but the remaining siblings
      // then exceed the total.
      node.children.resize(list.size());
      for (size_t i = 0; i < list.size(); ++i) {
        ReadNode(list[i], ContentJson::Element(childrenPath, i), depth + 1, node.children[i]);
      }
    }
  }

  // Keeps the list order, which is the order in which Instantiate later attaches the components
  // and calls Awake.
  void ReadComponents(const boost::json::value& value, const std::string& path, TemplateNode& node) {
    const auto& list = json_.Array(value, path);
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string itemPath = ContentJson::Element(path, i);
      const auto& o = json_.Object(list[i], itemPath);
      json_.CheckKeys(o, itemPath, {"type", "fields"});
      TemplateComponent component;
      const auto* type = o.if_contains("type");
      if (!type) json_.Fail(itemPath, "missing \"type\"");
      component.type = json_.String(*type, ContentJson::Member(itemPath, "type"));
      if (component.type.empty()) json_.Fail(ContentJson::Member(itemPath, "type"), "the component type is empty");
      // Without "fields" the component keeps an empty object. The contents are not checked here;
      // they are passed to ComponentRegistry::Create on instantiation.
      if (const auto* fields = o.if_contains("fields")) {
        component.fields = json_.Object(*fields, ContentJson::Member(itemPath, "fields"));
      }
      node.components.push_back(std::move(component));
    }
  }

  // A float that is finite after narrowing (1e300 is finite as a double but not as a float).
  float Float(const boost::json::value& v, const std::string& path) {
    const float f = static_cast<float>(json_.Number(v, path));
    if (!std::isfinite(f)) json_.Fail(path, "the number is out of range");
    return f;
  }

  // Fills `out`, which must have room for `count` floats. The length must match exactly, so [1, 2]
  // for a vector of three fails before any element is read.
  void Numbers(const boost::json::value& value, const std::string& path, float* out, size_t count) {
    const std::string expected = "expected an array of " + std::to_string(count) + " numbers";
    if (!value.is_array() || value.get_array().size() != count) json_.Fail(path, expected);
    const auto& list = value.get_array();
    for (size_t i = 0; i < count; ++i) out[i] = Float(list[i], ContentJson::Element(path, i));
  }

  glm::vec3 Vec3(const boost::json::value& value, const std::string& path) {
    float v[3];
    Numbers(value, path, v, 3);
    return {v[0], v[1], v[2]};
  }

  glm::quat Rotation(const boost::json::value& value, const std::string& path) {
    float v[4];
    Numbers(value, path, v, 4);
    const glm::quat q(v[3], v[0], v[1], v[2]);  // file order x, y, z, w; glm takes w first
    const float length = glm::length(q);
    // Written as a negated comparison so that NaN fails too. Finite parts can still give an
    // infinite length: 1e30 squared overflows a float.
    if (!(length > 1e-6f) || !std::isfinite(length)) json_.Fail(path, "expected a quaternion of non-zero, finite length");
    // For example, [0, 0, 0, 2] has length 2 and becomes the identity, w = 1.
    // SceneObject::InverseTransformPoint relies on unit length.
    return q / length;
  }

  ContentJson json_;
  // Nodes entered so far over the whole tree, not per level.
  uint32_t nodes_ = 0;
};

}  // namespace

// A fresh reader per call starts the node count at zero.
TemplateNode TemplateReader::Read(std::string_view json, const std::string& source) {
  return NodeReader(source).Read(json);
}

}  // namespace Engine
