/*
 * Fills a collector from parsed JSON and looks objects up by key. ReadFields rebuilds the ordered
 * list and then calls OnAfterDeserialize, which derives from it the map that Get searches. A
 * change to the list alone therefore stays invisible to Get until that call.
 */
#include "content/ReferenceCollector.h"

#include <stdexcept>

namespace OrvModel {

std::shared_ptr<Engine::EngineObject> ReferenceCollector::Get(std::string_view key) const {
  auto it = dict.find(std::string(key));
  // Null means either an absent key or an entry stored without a target.
  return it == dict.end() ? nullptr : it->second;
}

void ReferenceCollector::OnAfterDeserialize() {
  dict.clear();
  for (const auto& entry : data) dict.try_emplace(entry.key, entry.target);
}

void ReferenceCollector::ReadFields(ReferenceCollector& self, const boost::json::object& fields,
                                    const Engine::AssetResolver& resolve) {
  self.data.clear();
  if (const auto* list = fields.if_contains("data")) {
    if (!list->is_array()) throw std::runtime_error("ReferenceCollector: \"data\" must be a list");
    size_t index = 0;
    for (const auto& item : list->get_array()) {
      const std::string where = "ReferenceCollector: data[" + std::to_string(index++) + "]";
      if (!item.is_object()) throw std::runtime_error(where + " must be an object");
      const auto& entry = item.get_object();
      const auto* key = entry.if_contains("key");
      if (key == nullptr || !key->is_string()) throw std::runtime_error(where + ": \"key\" must be a string");
      ReferenceCollectorData read{std::string(key->get_string()), nullptr};
      // A missing or null "asset" is accepted and leaves the target null, while a name that does
      // not resolve is an error.
      if (const auto* asset = entry.if_contains("asset"); asset != nullptr && !asset->is_null()) {
        if (!asset->is_string()) throw std::runtime_error(where + ": \"asset\" must be an asset name");
        const std::string name(asset->get_string());
        read.target = resolve ? resolve(name) : nullptr;
        if (read.target == nullptr) throw std::runtime_error(where + ": no asset named \"" + name + "\"");
      }
      self.data.push_back(std::move(read));
    }
  }
  // Also runs when "data" is absent, leaving the list and the map empty.
  self.OnAfterDeserialize();
}

}  // namespace OrvModel
