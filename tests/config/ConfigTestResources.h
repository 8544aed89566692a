#pragma once

// Built-in resources for the language tests: a temporary resources folder of text assets,
// installed as the engine's resources while the fixture lives.

#include "platform/ContentFixtures.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/content/Resources.h"

#include <map>
#include <string>

namespace OrvTest {

class BuiltInTexts {
 public:
  // Writes one text asset per entry (name -> text) and makes them the built-in resources.
  explicit BuiltInTexts(const std::map<std::string, std::string>& texts) {
    Engine::ContentWriter writer;
    for (const auto& [name, text] : texts) writer.AddAsset(name, Engine::AssetType::Text, text);
    writer.WriteResourcesFolder(dir_.Path() / "Resources");
    Engine::Resources::SetRoot(dir_.Path() / "Resources");
  }
  ~BuiltInTexts() { Engine::Resources::SetRoot(""); }
  BuiltInTexts(const BuiltInTexts&) = delete;
  BuiltInTexts& operator=(const BuiltInTexts&) = delete;

  // A scratch folder removed with the fixture.
  const fs::path& Dir() const { return dir_.Path(); }

 private:
  TempDir dir_;
};

}  // namespace OrvTest
