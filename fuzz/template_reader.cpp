// Fuzzes the template reader with any bytes as a template payload.

#include "platform/engine/content/ContentError.h"
#include "platform/engine/scene/TemplateReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Engine::TemplateReader::Read(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  } catch (const Engine::ContentError&) {
  }
  return 0;
}
