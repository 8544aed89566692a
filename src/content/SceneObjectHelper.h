#pragma once

#include "content/ReferenceCollector.h"
#include "core/Exception.h"
#include "platform/engine/scene/SceneObject.h"

#include <memory>
#include <string>
#include <string_view>

namespace OrvModel {

// Finds named parts inside a loaded template through its ReferenceCollector.
class SceneObjectHelper {
 public:
  // The object stored under `key` on the scene object's ReferenceCollector, as a T (null when
  // the key is absent or not a T). Throws when the object carries no ReferenceCollector.
  template <class T>
  static std::shared_ptr<T> Get(const Engine::SceneObject* sceneObject, std::string_view key) {
    try {
      if (sceneObject == nullptr) throw ArgumentException("the scene object is null");
      const auto* collector = sceneObject->GetComponent<ReferenceCollector>();
      if (collector == nullptr) throw KeyNotFoundException("the scene object carries no ReferenceCollector");
      return collector->Get<T>(key);
    } catch (...) {
      const std::string name = sceneObject == nullptr ? std::string() : sceneObject->Name();
      throw Exception("获取" + name + "的ReferenceCollector key失败, key: " + std::string(key), std::current_exception());
    }
  }
};

}  // namespace OrvModel
