#pragma once

// A scratch folder for fuzz targets that read real files: in memory where /dev/shm exists (so the
// flushes of atomic writes cost nothing), named after the target and the process, emptied when
// first asked for and removed when the process exits normally.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace OrvFuzz {

inline const std::filesystem::path& ScratchFolder(const std::string& tag) {
  namespace fs = std::filesystem;
  // Never destroyed: the exit handler below still needs it after static destructors have run.
  static const fs::path* const folder = [&] {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    auto* dir = new fs::path(base / ("orv_fuzz_" + tag + "_" + std::to_string(::getpid())));
    fs::remove_all(*dir);
    fs::create_directories(*dir);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(*folder, ignored);
    });
    return dir;
  }();
  return *folder;
}

}  // namespace OrvFuzz
