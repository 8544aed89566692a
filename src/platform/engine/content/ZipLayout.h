#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Engine {

// Where the entries of a zip archive lie, read from its end record and central directory (the
// archive library does not tell). Used to refuse archives whose entries share bytes: one
// compressed stream declared as several entries would be inflated once per entry.
class ZipLayout {
 public:
  // One entry: its name, and the bytes of its local header and data.
  struct Entry {
    std::string name;
    uint64_t start = 0;  // the local header
    uint64_t end = 0;    // one past the last byte of its data
    uint64_t compressedSize = 0;
    uint64_t size = 0;
  };

  // Copies `length` bytes at `offset` into `out`; false when they are not all there.
  using ReadAt = std::function<bool(uint64_t offset, char* out, std::size_t length)>;

  // Largest central directory read (bytes).
  static constexpr uint64_t kMaxDirectorySize = uint64_t{64} << 20;

  // Reads the layout of the archive of `archiveSize` bytes. Throws ContentError, naming `source`,
  // when the end record or the directory cannot be read, when the last 64 KiB hold more than one
  // end record that could be taken for the archive's own (readers might disagree on which one
  // counts), or when the entries' bytes overlap each other or the central directory.
  static std::vector<Entry> Read(uint64_t archiveSize, const ReadAt& read, const std::string& source);
};

}  // namespace Engine
