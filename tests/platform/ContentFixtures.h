#pragma once

// Helpers for the content tests: a temporary folder, raw zip archives written through libzip
// without any of the writer's checks, and patching of an archive's headers to make broken ones.

#include <zip.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OrvTest {

namespace fs = std::filesystem;

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("orv-content-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline void WriteFile(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Writes exactly these entries (names as given, unchecked) into a zip archive.
inline void WriteZip(const fs::path& path, const ZipEntries& entries, bool store = false) {
  int code = 0;
  zip_t* zip = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t at = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW);
    ASSERT_GE(at, 0) << name;
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(at), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

// Header fields of one entry to overwrite, in both its central-directory and local header.
struct ZipPatch {
  std::optional<uint32_t> size;    // declared uncompressed size
  std::optional<uint16_t> method;  // compression method
  std::optional<uint16_t> flags;   // general-purpose flags (bit 0: encrypted)
  std::optional<std::string> name;  // same length as the old name
  // Central directory only: the entry's local header is the one of this other entry (so that
  // both entries declare the same bytes of the archive).
  std::optional<std::string> sharesWith;

  static ZipPatch Size(uint32_t v) { ZipPatch p; p.size = v; return p; }
  static ZipPatch Method(uint16_t v) { ZipPatch p; p.method = v; return p; }
  static ZipPatch Flags(uint16_t v) { ZipPatch p; p.flags = v; return p; }
  static ZipPatch Name(std::string v) { ZipPatch p; p.name = std::move(v); return p; }
  static ZipPatch SharesWith(std::string v) { ZipPatch p; p.sharesWith = std::move(v); return p; }
};

inline uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}
inline uint16_t Get16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
inline void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
inline void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xff);
  b[at + 1] = static_cast<char>(v >> 8);
}

// The offset of the central-directory header of the entry called `name`, or npos.
inline size_t DirectoryHeaderOf(const std::string& bytes, std::string_view name) {
  const size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos) return std::string::npos;
  const uint16_t count = Get16(bytes, eocd + 10);
  size_t at = Get32(bytes, eocd + 16);
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t nameLength = Get16(bytes, at + 28);
    if (std::string_view(bytes).substr(at + 46, nameLength) == name) return at;
    at += 46 + nameLength + Get16(bytes, at + 30) + Get16(bytes, at + 32);
  }
  return std::string::npos;
}

// Rewrites the headers of the entry called `name` in an archive's bytes; false if not found.
inline bool PatchZipEntry(std::string& bytes, std::string_view name, const ZipPatch& patch) {
  if (patch.sharesWith) {
    const size_t entry = DirectoryHeaderOf(bytes, name);
    const size_t other = DirectoryHeaderOf(bytes, *patch.sharesWith);
    if (entry == std::string::npos || other == std::string::npos) return false;
    Put32(bytes, entry + 42, Get32(bytes, other + 42));
    Put32(bytes, entry + 20, Get32(bytes, other + 20));
    return true;
  }
  const size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos) return false;
  const uint16_t count = Get16(bytes, eocd + 10);
  size_t at = Get32(bytes, eocd + 16);
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t nameLength = Get16(bytes, at + 28);
    const size_t next = at + 46 + nameLength + Get16(bytes, at + 30) + Get16(bytes, at + 32);
    if (std::string_view(bytes).substr(at + 46, nameLength) == name) {
      const size_t local = Get32(bytes, at + 42);
      if (patch.flags) {
        Put16(bytes, at + 8, *patch.flags);
        Put16(bytes, local + 6, *patch.flags);
      }
      if (patch.method) {
        Put16(bytes, at + 10, *patch.method);
        Put16(bytes, local + 8, *patch.method);
      }
      if (patch.size) {
        Put32(bytes, at + 24, *patch.size);
        Put32(bytes, local + 22, *patch.size);
      }
      if (patch.name && patch.name->size() == nameLength) {
        bytes.replace(at + 46, nameLength, *patch.name);
        bytes.replace(local + 30, nameLength, *patch.name);
      }
      return true;
    }
    at = next;
  }
  return false;
}

}  // namespace OrvTest
