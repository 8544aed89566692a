#pragma once

#include "platform/engine/scene/EngineObject.h"

#include <functional>
#include <memory>
#include <string>

namespace OrvModel {

// Registers UI packages with the toolkit and builds "ui://" URLs.
class UIHelper {
 public:
  // Fetches a package file by name (in practice UIResourcesComponent::GetGObject).
  using LoadFunc = std::function<std::shared_ptr<Engine::EngineObject>(const std::string& name)>;

  // "" when `resourceName` is empty; otherwise "ui://" + packageName + "/" + resourceName.
  static std::string GetResourceURL(const std::string& resourceName, const std::string& packageName = "Resource");
  // Adds the package `packageName` through `loadFunc` (files released by "unload"); a package of
  // that name that is already added is kept.
  static void LoadPackage(const std::string& packageName, LoadFunc loadFunc);
  // The same; with `islanguage` the package is read again even when it was added (switching
  // to another language's version).
  static void LoadPackage(const std::string& packageName, LoadFunc loadFunc, bool islanguage);
};

}  // namespace OrvModel
