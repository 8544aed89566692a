#pragma once

#include "core/Component.h"
#include "platform/engine/content/ContentBundle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace OrvModel {

// One opened bundle with its reference count. Created directly (not through the factory) and
// owned by ResourcesComponent; the bundle is empty for "xui.bndl", which comes from resources.
class ABInfo : public Component {
 public:
  ABInfo(std::string name, std::shared_ptr<Engine::ContentBundle> bundle)
      : Name(std::move(name)), Bundle(std::move(bundle)) {}

  // Closes the bundle together with every asset loaded from it. Disposing twice does nothing.
  void Dispose() override {
    if (IsDisposed()) return;
    Component::Dispose();
    if (Bundle != nullptr) Bundle->Unload(true);
    Bundle.reset();
  }

  // Lower-case bundle name.
  std::string Name;
  // Outstanding loads; 1 when the record is created.
  int32_t RefCount = 1;
  // The open bundle, or empty.
  std::shared_ptr<Engine::ContentBundle> Bundle;
};

}  // namespace OrvModel
