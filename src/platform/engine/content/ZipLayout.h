#pragma once

#include "platform/engine/content/ContentError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// The entries of a zip archive and where they lie, read from its end record, central directory
// and local headers. Archives whose entries share bytes are refused: one compressed stream
// declared as several entries would be inflated once per entry.
class ZipLayout {
 public:
  // One entry: its name, how it is stored, and the bytes of its local header and data.
  struct Entry {
    std::string_view name;  // as stored in the central directory; a view of Read's `names`
    uint64_t start = 0;  // the local header
    uint64_t dataStart = 0;  // the first byte of its (compressed) data
    uint64_t end = 0;    // one past the last byte of its data
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint32_t crc = 0;     // CRC-32 of the uncompressed bytes
    uint16_t method = 0;  // 0 stored, 8 deflated, others unsupported
    uint16_t flags = 0;   // general purpose flags; bit 0 marks an encrypted entry
  };

  // The bytes hold no end record at all: they are not a zip archive.
  class NotAnArchive : public ContentError {
   public:
    using ContentError::ContentError;
  };

  // Copies `length` bytes at `offset` into `out`; false when they are not all there.
  using ReadAt = std::function<bool(uint64_t offset, char* out, std::size_t length)>;

  // Largest central directory read (bytes).
  static constexpr uint64_t kMaxDirectorySize = uint64_t{64} << 20;

  // Reads the layout of the archive of `archiveSize` bytes. Throws NotAnArchive when there is no
  // end record, and ContentError, naming `source`, when the end record or the directory cannot be read, when the last 64 KiB hold more than one
  // end record that could be taken for the archive's own (readers might disagree on which one
  // counts), or when the entries' bytes overlap each other or the central directory.
  // The entries' names are copied, one after the other, into `names` (one allocation for all of
  // them); they stay valid while that vector lives and is not changed.
  static std::vector<Entry> Read(uint64_t archiveSize, const ReadAt& read, const std::string& source,
                                 std::vector<char>& names);
  // The same for an archive held in memory, read in place.
  static std::vector<Entry> Read(std::string_view archive, const std::string& source, std::vector<char>& names);
};

}  // namespace Engine
