/*
 * Adapts a by-name load function to the loader callback that the toolkit's AddPackage takes, and
 * builds resource URLs.
 */
#include "ui/UIHelper.h"

#include "platform/xui/Package.h"

namespace OrvModel {

namespace {

XUI::Package::LoadResource Loader(UIHelper::LoadFunc loadFunc) {
  // The lambda owns loadFunc, so the function lives as long as the callback does. An empty
  // loadFunc yields null instead of throwing std::bad_function_call.
  return [loadFunc = std::move(loadFunc)](const std::string& name, const std::string&, XUI::ResourceKind,
                                          XUI::DestroyMethod& destroyMethod) -> std::shared_ptr<Engine::EngineObject> {
    destroyMethod = XUI::DestroyMethod::Unload;
    return loadFunc ? loadFunc(name) : nullptr;
  };
}

}  // namespace

std::string UIHelper::GetResourceURL(const std::string& resourceName, const std::string& packageName) {
  if (resourceName.empty()) return {};
  return "ui://" + packageName + "/" + resourceName;
}

void UIHelper::LoadPackage(const std::string& packageName, LoadFunc loadFunc) {
  XUI::Package::AddPackage(packageName, Loader(std::move(loadFunc)));
}

void UIHelper::LoadPackage(const std::string& packageName, LoadFunc loadFunc, bool islanguage) {
  XUI::Package::AddPackage(packageName, Loader(std::move(loadFunc)), islanguage);
}

}  // namespace OrvModel
