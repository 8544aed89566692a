#pragma once

#include "behavior/NodeClassifyType.h"
#include "behavior/NodeFieldSetter.h"
#include "behavior/NodeProto.h"
#include "behavior/ValueType.h"
#include "core/TypeInfo.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace OrvModel {

class Node;

// Marks a class as a node type of the tree registry, with its classification and description for
// tools. Made with For<T>(), which also gives the registry T's constructor and field setter.
class NodeAttribute : public Attribute {
 public:
  using Maker = std::function<Ref<Node>(std::shared_ptr<const NodeProto>)>;
  using FieldSetter = std::function<void(Node&, const NodeProto&)>;

  template <class T>
  static NodeAttribute For(NodeClassifyType classifytType, std::string desc) {
    static_assert(std::is_base_of_v<Node, T>, "a node type derives from Node");
    static_assert(std::is_constructible_v<T, std::shared_ptr<const NodeProto>>,
                  "a node type needs a constructor taking its NodeProto");
    NodeAttribute a;
    a.ClassifytType = classifytType;
    a.Desc = std::move(desc);
    a.Make = [](std::shared_ptr<const NodeProto> proto) { return Ref<Node>(new T(std::move(proto))); };
    a.SetFields = [](Node& node, const NodeProto& proto) { Detail::InitFieldValue(static_cast<T&>(node), proto); };
    a.Fields = Detail::DescribedFields<T>();
    return a;
  }

  NodeClassifyType ClassifytType = NodeClassifyType::Composite;
  std::string Desc;
  // Makes the node from its description (the type's constructor).
  Maker Make;
  // Sets the node's fields from the description's arguments.
  FieldSetter SetFields;
  // The node class's own fields and their value types.
  std::vector<std::pair<std::string, ValueType>> Fields;

 private:
  NodeAttribute() = default;
};

// Marks a node type as deprecated for tools.
class NodeDeprecatedAttribute : public Attribute {
 public:
  explicit NodeDeprecatedAttribute(std::string desc = {}) : Desc(std::move(desc)) {}
  std::string Desc;
};

}  // namespace OrvModel
