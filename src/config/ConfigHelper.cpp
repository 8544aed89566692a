/*
 * Fetches configuration texts out of scene-object templates. GetText takes its template from the
 * configuration bundle and GetGlobal from a built-in resource; both pass it to TextOfTemplate,
 * then wrap any failure in an exception that keeps the cause.
 */
#include "config/ConfigHelper.h"

#include "config/ConfigSourceCheck.h"
#include "content/ResourcesComponent.h"
#include "content/ResourcesHelper.h"
#include "content/SceneObjectHelper.h"
#include "core/Exception.h"
#include "platform/engine/content/Asset.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/SceneObjectTemplate.h"
#include "platform/engine/content/TextAsset.h"

#include <exception>
#include <memory>

namespace OrvModel {

namespace {

// The text asset under `key` of a template's ReferenceCollector. The template is instantiated
// for the lookup (its components only exist on an instance) and the copy is destroyed again.
// `missing` is the failure text for a key the collector does not hold.
std::string TextOfTemplate(const std::shared_ptr<Engine::Asset>& asset, std::string_view what,
                           std::string_view key, const std::string& missing) {
  // The cast gives null both for a missing asset and for one of another kind, so one check covers
  // both.
  const auto original = std::dynamic_pointer_cast<Engine::SceneObjectTemplate>(asset);
  if (original == nullptr) {
    throw InvalidOperationException(std::string(what) + " is missing or not a scene-object template");
  }
  Engine::SceneObject* copy = Engine::SceneObject::Instantiate(*original);
  // The guard destroys the copy on every way out, including the throw for a missing key.
  struct DestroyCopy {
    Engine::SceneObject* object;
    ~DestroyCopy() { Engine::SceneObject::Destroy(object); }
  } guard{copy};
  const auto text = SceneObjectHelper::Get<Engine::TextAsset>(copy, key);
  if (text == nullptr) {
    throw KeyNotFoundException(missing);
  }
  // The returned string owns its characters and is built before the guard's destructor runs, so it
  // does not depend on the destroyed copy.
  return std::string(text->text());
}

}  // namespace

std::string ConfigHelper::GetText(std::string_view key) {
  try {
    // Thrown inside the try block, so the caller sees it as the cause of the load failure and not
    // on its own.
    if (ResourcesComponent::Instance == nullptr) throw InvalidOperationException("no ResourcesComponent is awake");
    std::string tables;
    // Joins the names for the failure text, with a separator before each name but the first: "A",
    // then "A, B". This runs on every call, even when the key is found.
    for (const std::string& name : ConfigSourceCheck::TableNames()) tables += (tables.empty() ? "" : ", ") + name;
    return TextOfTemplate(ResourcesComponent::Instance->GetAsset("config.bndl", "Config"), "config.bndl/Config", key,
                          "the template \"Config\" of \"config.bndl\" lists no text asset under the table name \"" +
                              std::string(key) + "\" (a runtime build reads the tables " + tables +
                              "; see docs/configuration.md)");
  } catch (...) {
    throw Exception("load config file fail, key: " + std::string(key), std::current_exception());
  }
}

std::string ConfigHelper::GetGlobal() {
  try {
    return TextOfTemplate(ResourcesHelper::Load("KV"), "the built-in resource KV", "GlobalProto",
                          "the built-in resource KV holds no text asset under \"GlobalProto\"");
  } catch (...) {
    throw Exception("load global config file fail", std::current_exception());
  }
}

}  // namespace OrvModel
