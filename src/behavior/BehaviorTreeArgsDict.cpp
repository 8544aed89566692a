/*
 * Stores node arguments as a vector of name and value pairs, which keeps the order they were added
 * at the cost of a linear search per lookup. Add and SetKeyValueComp both keep names unique, one
 * by refusing a duplicate and the other by overwriting it. The SatisfyCondition overloads are
 * separate from the stored data and share AllPresent, differing only in where they find component
 * type names.
 */
#include "behavior/BehaviorTreeArgsDict.h"

#include "core/Exception.h"
#include "core/Log.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

#include <algorithm>

namespace OrvModel {

namespace {

// Logs the missing-component line for the first type `has` does not find.
template <class Has>
bool AllPresent(const std::vector<std::string>& constraintTypes, Has has) {
  // Stops at the first miss: with "A" and "B" both absent, only "A" is logged.
  for (const std::string& type : constraintTypes) {
    if (!has(type)) {
      Log::Error("此SceneObject必须包含:" + type);
      return false;
    }
  }
  return true;
}

}  // namespace

void BehaviorTreeArgsDict::Add(std::string key, std::any value) {
  if (ContainsKey(key)) throw ArgumentException("An item with the same key has already been added. Key: " + key);
  dict.emplace_back(std::move(key), std::move(value));
}

void BehaviorTreeArgsDict::Remove(std::string_view key) {
  std::erase_if(dict, [&](const Entry& e) { return e.first == key; });
}

// Returns a copy, so changing the result does not change the entry. An absent name and a stored
// empty value look the same here; ContainsKey tells them apart.
std::any BehaviorTreeArgsDict::Get(std::string_view fieldName) const {
  for (const auto& [name, value] : dict) {
    if (name == fieldName) return value;
  }
  return {};
}

bool BehaviorTreeArgsDict::ContainsKey(std::string_view key) const {
  return std::any_of(dict.begin(), dict.end(), [&](const Entry& e) { return e.first == key; });
}

void BehaviorTreeArgsDict::SetKeyValueComp(std::string fieldName, std::any value) {
  try {
    for (auto& [name, stored] : dict) {
      if (name == fieldName) {
        // Overwrites in place, so the entry keeps its position: setting "a" in [a, b] leaves the
        // order a, b.
        stored = std::move(value);
        return;
      }
    }
    dict.emplace_back(std::move(fieldName), std::move(value));
  } catch (const std::exception& e) {
    Log::Error("SetKeyValueComp error: " + fieldName + " " + ExceptionFullText(e));
  }
}

bool BehaviorTreeArgsDict::SatisfyCondition(const Engine::SceneObject* go, const std::vector<std::string>& constraintTypes) {
  // A null object passes even when types are required, so callers that need an object must check
  // for null themselves.
  if (go == nullptr || constraintTypes.empty()) return true;
  return AllPresent(constraintTypes, [&](const std::string& type) {
    // Type names are compared as exact text, so a component of a derived type does not satisfy its
    // base type's name.
    return std::any_of(go->Components().begin(), go->Components().end(),
                       [&](const auto& c) { return c->TypeName() == type; });
  });
}

bool BehaviorTreeArgsDict::SatisfyCondition(const Engine::SceneObjectTemplate* go,
                                            const std::vector<std::string>& constraintTypes) {
  if (go == nullptr || constraintTypes.empty()) return true;
  const auto& components = go->Root().components;
  return AllPresent(constraintTypes, [&](const std::string& type) {
    return std::any_of(components.begin(), components.end(), [&](const auto& c) { return c.type == type; });
  });
}

}  // namespace OrvModel
