#pragma once

#include "behavior/ValueType.h"
#include "core/TypeInfo.h"

#include <any>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OrvModel {

// Field metadata of a node type, for tree-editing tools; registered with the node type and naming
// the field it describes (Field).
class NodeFieldBaseAttribute : public Attribute {
 public:
  NodeFieldBaseAttribute(std::string field, std::string desc, std::any defaultValue,
                         std::optional<ValueType> envKeyType)
      : Field(std::move(field)), Desc(std::move(desc)), DefaultValue(std::move(defaultValue)),
        envKeyType(std::move(envKeyType)) {}

  std::string Field;                     // the node field described
  std::string Desc;                      // "" by default
  std::any DefaultValue;                 // none by default
  std::optional<ValueType> envKeyType;   // the environment key set, for inputs and outputs
};

// A plain node field.
class NodeFieldAttribute : public NodeFieldBaseAttribute {
 public:
  explicit NodeFieldAttribute(std::string field, std::string desc = {}, std::any defaultValue = {})
      : NodeFieldBaseAttribute(std::move(field), std::move(desc), std::move(defaultValue), std::nullopt) {}
};

// A node field holding an engine object.
class NodeEngineObjectAttribute : public NodeFieldBaseAttribute {
 public:
  explicit NodeEngineObjectAttribute(std::string field, std::string desc = {}, std::any defaultValue = {})
      : NodeFieldBaseAttribute(std::move(field), std::move(desc), std::move(defaultValue), std::nullopt) {}
};

// A node field read from the environment under a key of `envKeyType`.
class NodeInputAttribute : public NodeFieldBaseAttribute {
 public:
  NodeInputAttribute(std::string field, std::string desc, ValueType envKeyType)
      : NodeFieldBaseAttribute(std::move(field), std::move(desc), {}, std::move(envKeyType)) {}
};

// A node field written to the environment under a key of `envKeyType`; default key text "None".
class NodeOutputAttribute : public NodeFieldBaseAttribute {
 public:
  NodeOutputAttribute(std::string field, std::string desc, ValueType envKeyType, std::string defaultValue = "None")
      : NodeFieldBaseAttribute(std::move(field), std::move(desc), std::move(defaultValue), std::move(envKeyType)) {}
};

// The engine component types (by registered name) that an engine object given for the field must carry.
class NodeFieldConstraintAttribute : public Attribute {
 public:
  NodeFieldConstraintAttribute(std::string field, std::vector<std::string> types)
      : Field(std::move(field)), Types(std::move(types)) {}
  std::string Field;
  std::vector<std::string> Types;
};

}  // namespace OrvModel
