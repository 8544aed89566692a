#pragma once

#include <any>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine {
class SceneObject;
class SceneObjectTemplate;
}  // namespace Engine

namespace OrvModel {

// The argument values of one node description, by node field name, in the order they were
// added. Values are of the argument types of BTTypeManager; enumeration values are held as the
// member name (text) and arrays of engine objects as arrays of generic engine objects.
class BehaviorTreeArgsDict {
 public:
  using Entry = std::pair<std::string, std::any>;

  // Adds a value; fails with ArgumentException when the key is already present.
  void Add(std::string key, std::any value);
  // Removes the key; does nothing when it is absent.
  void Remove(std::string_view key);
  // The value under the name; an empty std::any when absent.
  std::any Get(std::string_view fieldName) const;
  bool ContainsKey(std::string_view key) const;
  // The entries in order.
  const std::vector<Entry>& Dict() const { return dict; }
  // A new map with the same keys; arrays are copied, every other value (engine objects,
  // empty values) is shared.
  BehaviorTreeArgsDict Clone() const { return *this; }
  // Stores the value under the name, replacing any previous one; a failure is logged at error
  // level as "SetKeyValueComp error: <name> <failure>".
  void SetKeyValueComp(std::string fieldName, std::any value);

  // True when the object is empty, the list is empty, or the object carries a component of every
  // listed engine type (by registered type name); otherwise logs "此SceneObject必须包含:<type>"
  // for the first missing one and returns false.
  static bool SatisfyCondition(const Engine::SceneObject* go, const std::vector<std::string>& constraintTypes);
  // The same for a template: its top node's components are checked.
  static bool SatisfyCondition(const Engine::SceneObjectTemplate* go, const std::vector<std::string>& constraintTypes);

  std::vector<Entry> dict;
};

}  // namespace OrvModel
