#pragma once

#include "platform/engine/content/AssetReader.h"

#include <string>
#include <vector>

namespace OrvPack {

// A text or template payload of the build, kept for the checks that look across assets.
struct SourceText {
  std::string name;
  Engine::AssetType type;
  std::string file;  // the source file, for error texts
  std::string text;
};

// "config.bndl": its template "Config" names the tables through a ReferenceCollector; every key
// must be a table of the runtime, every table of the runtime must be named, and every line of
// each table must read as its record type. Throws Engine::ContentError naming file and line.
void CheckConfigBundle(const std::string& bundle, const std::vector<SourceText>& assets);

// The built-in resources: the language string tables and "LauguageJSONConfig" must read as the
// runtime reads them.
void CheckLanguageTables(const std::vector<SourceText>& assets);

}  // namespace OrvPack
