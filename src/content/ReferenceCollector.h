#pragma once

#include "platform/engine/content/Asset.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/EngineObject.h"

#include <boost/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace OrvModel {

// One authored entry: a key and the engine object it names.
struct ReferenceCollectorData {
  std::string key;
  std::shared_ptr<Engine::EngineObject> target;
};

// Orders entries by key, comparing code units (authoring tools sort the list with it).
struct ReferenceCollectorDataComparer {
  bool operator()(const ReferenceCollectorData& a, const ReferenceCollectorData& b) const { return a.key < b.key; }
};

// Named references authored on a scene-object template: code finds configuration texts,
// skeletons and UI objects inside a loaded template by key.
class ReferenceCollector : public Engine::ComponentOf<ReferenceCollector> {
 public:
  static constexpr const char* EngineTypeName = "ReferenceCollector";

  // The object stored under `key`, or null.
  std::shared_ptr<Engine::EngineObject> Get(std::string_view key) const;
  // The same as a T; null when the key is absent or the object is not a T.
  template <class T>
  std::shared_ptr<T> Get(std::string_view key) const {
    return std::dynamic_pointer_cast<T>(Get(key));
  }

  // Rebuilds `dict` from `data` in list order; the first entry of a repeated key wins.
  void OnAfterDeserialize();
  // Reads {"data": [{"key": "...", "asset": "<asset name>"}]}, resolving asset names through
  // `resolve`; throws std::runtime_error naming the entry at fault.
  static void ReadFields(ReferenceCollector& self, const boost::json::object& fields,
                         const Engine::AssetResolver& resolve);

  // The authored entries, in order.
  std::vector<ReferenceCollectorData> data;
  // Key to object, built from `data`.
  std::unordered_map<std::string, std::shared_ptr<Engine::EngineObject>> dict;
};

}  // namespace OrvModel
