#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace OrvModel {

// The gameplay module image ("Hotfix.dll"): the module's Lua files as Lua 5.4 binary chunks,
// its ".proto" texts, the attributes of its types, and an optional Ed25519 signature.
//
//   offset 0   8 bytes  magic "ORVHOTFX"
//          8   u32 LE   format version (1)
//         12   u32 LE   body length N
//         16   N bytes  body: u32 LE entry count, then per entry: u8 kind, u16 LE name length,
//                       name, u32 LE data length, data
//     16 + N   64 bytes Ed25519 signature over bytes [0, 16 + N), or nothing (unsigned)
//
// Nothing may follow. The reader checks every length against the bytes it has and the limits
// below before it reads, and never runs anything.
class ModuleImage {
 public:
  static constexpr std::string_view Magic = "ORVHOTFX";
  static constexpr uint32_t Version = 1;
  static constexpr size_t HeaderSize = 16;
  static constexpr size_t SignatureSize = 64;
  static constexpr size_t MaxImageSize = 64u << 20;
  static constexpr uint32_t MaxEntries = 4096;
  static constexpr size_t MaxNameLength = 255;

  // What an entry holds.
  enum class EntryKind : uint8_t {
    Chunk = 1,       // a Lua file compiled to a binary chunk; the name is its module path ("OrvHotfix.Init")
    Proto = 2,       // a ".proto" text; the name is its file name
    Attributes = 3,  // the attribute lines of the type of the same name ("Event LoadingBegin")
  };

  struct Entry {
    EntryKind kind;
    std::string name;
    std::string data;
  };

  // The entries in image order.
  std::vector<Entry> entries;
  // The signature, or empty when unsigned.
  std::string signature;
  // Bytes [0, 16 + N): what the signature covers.
  std::string signedBytes;

  // Reads an image; throws ModuleImageError naming `source` and what is wrong.
  static ModuleImage Read(std::span<const uint8_t> bytes, std::string_view source);
  // Writes the entries as an image; signed with `privateKeyPem` unless it is empty.
  static std::string Write(const std::vector<Entry>& entries, const std::string& privateKeyPem = {});

  // The entry of that kind and name, or null.
  const Entry* Find(EntryKind kind, std::string_view name) const;
  // Whether a module path is well formed: dot-separated names of letters, digits and '_'.
  static bool IsModulePath(std::string_view name);
};

// The module's symbols ("Hotfix.pdb"): the source text of every Lua file, by file path
// ("OrvHotfix/Init.lua"), so that errors can show the line at fault.
//
//   "ORVHFPDB", u32 LE version (1), u32 LE entry count, then per entry: u16 LE path length,
//   path, u32 LE text length, text. Nothing may follow.
class ModuleSymbols {
 public:
  static constexpr std::string_view Magic = "ORVHFPDB";
  static constexpr uint32_t Version = 1;

  std::map<std::string, std::string, std::less<>> sources;

  // Reads symbols; throws ModuleImageError naming `source`.
  static ModuleSymbols Read(std::span<const uint8_t> bytes, std::string_view source);
  std::string Write() const;
  // Line `line` (from 1) of `file`, without its end of line; empty when unknown.
  std::string Line(std::string_view file, int line) const;
};

}  // namespace OrvModel
