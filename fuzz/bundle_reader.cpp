// Fuzzes the bundle reader: any bytes as a bundle archive, then every asset it lists. The only
// failure a reader may report is ContentError; anything else escaping is a finding.

#include "platform/engine/content/ContentBundle.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto bundle = Engine::ContentBundle::LoadFromMemory(std::string(reinterpret_cast<const char*>(data), size),
                                                      "fuzz.bndl", &error);
  if (!bundle) return 0;
  bundle->GetAssetInfos();
  for (const auto& name : bundle->GetAllAssetNames()) {
    try {
      auto asset = bundle->LoadAsset(name);
      if (auto tmpl = std::dynamic_pointer_cast<Engine::SceneObjectTemplate>(asset)) {
        for (const auto& component : tmpl->Root().components) tmpl->resolver(component.type);
      }
    } catch (const Engine::ContentError&) {
    }
  }
  bundle->Unload(true);
  return 0;
}
