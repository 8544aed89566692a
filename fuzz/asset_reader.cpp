// Fuzzes the payload readers and the index reader. The first byte picks what the rest is: an
// asset payload of one of the seven types, or an index ("bundle.json" / "resources.json").

#include "platform/engine/content/AssetReader.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentIndex.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned selector = data[0] % 8;
  std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if (selector == 7) {
      Engine::ContentIndex::Parse(payload, "fuzz.json", (data[0] & 0x80) != 0);
      return 0;
    }
    Engine::AssetDescription asset{"Fuzz", static_cast<Engine::AssetType>(selector), "assets/Fuzz", ""};
    // Audio data entries: one that exists, anything else missing.
    Engine::EntryReader entries = [](std::string_view entry) -> std::string {
      if (entry == "data/Fuzz") return "PCM";
      throw Engine::ContentError("fuzz: no entry");
    };
    Engine::AssetReader::Read(asset, std::move(payload), entries, "fuzz");
  } catch (const Engine::ContentError&) {
  }
  return 0;
}
