// Fuzzes tree loading: any bytes as a tree's text form, and as a tree template (read, copied into
// the scene and built through the node registry, argument holders included).

#include "behavior/BehaviorTreeComponent.h"
#include "behavior/BehaviorTreeText.h"
#include "behavior/BehaviorTypes.h"
#include "core/EventSystem.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "orv/Model.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/TemplateReader.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

OrvModel::BehaviorTreeComponent* Trees() {
  static OrvModel::BehaviorTreeComponent* trees = [] {
    OrvModel::RegisterEngineComponents();
    OrvModel::Game::EventSystem()->Add(OrvModel::DLLType::Model, OrvModel::BehaviorTypes());
    return OrvModel::Game::Scene()->AddComponent<OrvModel::BehaviorTreeComponent>();
  }();
  return trees;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  OrvModel::BehaviorTreeComponent* trees = Trees();
  try {
    const OrvModel::NodeProto proto = OrvModel::BehaviorTreeText::Parse(bytes);
    (void)OrvModel::BehaviorTreeText::Print(proto);
  } catch (const OrvModel::ArgumentException&) {
  }
  try {
    const Engine::SceneObjectTemplate asset("Fuzz", Engine::TemplateReader::Read(bytes, "fuzz"));
    Engine::SceneObject* copy = Engine::SceneObject::Instantiate(asset);
    try {
      trees->treeCache.clear();
      trees->CreateTree(OrvModel::Game::Scene(), copy);
    } catch (const OrvModel::Exception&) {
    }
    Engine::SceneObject::Destroy(copy);
  } catch (const Engine::ContentError&) {
  } catch (const std::runtime_error&) {
    // Instantiate refuses a component it cannot read, naming it.
  }
  return 0;
}
