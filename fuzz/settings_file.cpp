// Fuzzes the stored settings: the input is the file "settings.json" as found on the device. The
// reader may report problems but must come up usable; what it keeps is written back as a clean
// file that reads again without a problem and gives the same file when written once more. A value
// set afterwards survives a reopen (a key that is not UTF-8 is refused).

#include "ScratchFolder.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/host/Settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using Engine::Settings;

[[noreturn]] void Finding() { std::abort(); }

const fs::path& Folder() { return OrvFuzz::ScratchFolder("settings"); }


std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    Engine::Console::SetEcho(false);  // every damaged file is a warning
    return true;
  }();
  (void)quiet;
  const fs::path file = Folder() / Settings::FileName;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  Settings::Open(Folder().string());
  if (!Settings::Save()) Finding();
  const std::string written = ReadFile(file);
  Settings::Close();

  if (!Settings::Open(Folder().string())) Finding();  // a file we wrote reads cleanly
  if (!Settings::Save() || ReadFile(file) != written) Finding();

  // A value set now survives a reopen next to whatever was read.
  const std::string key(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
  try {
    Settings::SetInt(key, 0x5EED);
  } catch (const std::invalid_argument&) {
    // Keys that are not UTF-8 are refused, and nothing is stored.
    if (Settings::HasKey(key)) Finding();
    Settings::Close();
    return 0;
  }
  Settings::Close();
  if (!Settings::Open(Folder().string())) Finding();
  if (Settings::GetInt(key, -1) != 0x5EED) Finding();
  Settings::Close();
  return 0;
}
