/*
 * Works out where each entry of a zip archive lies, without unpacking anything, and refuses
 * archives whose records contradict each other. Both Read overloads wrap their source in a fetch
 * function and share ReadLayout. That finds the end record in the tail, walks the central
 * directory, checks each entry's local header and finally looks for overlaps. Entry names are
 * views into the caller's `names` buffer, which must stay alive and unchanged as long as the
 * entries are used.
 */
#include "platform/engine/content/ZipLayout.h"

#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentJson.h"

#include <algorithm>
#include <optional>

namespace Engine {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kLocatorSignature = 0x07064b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kDirectorySignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// The sizes cover only the fixed part of each record; names, extra fields and comments follow it.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kDirectoryHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMaxComment = 65535;
constexpr uint16_t kZip64Extra = 0x0001;

// Reads byte by byte, so neither alignment nor the host's byte order matters: 50 4B gives 0x4B50.
// The casts to uint8_t keep bytes above 0x7F from being sign-extended.
uint16_t Le16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}
uint32_t Le32(const char* p) { return uint32_t{Le16(p)} | (uint32_t{Le16(p + 2)} << 16); }
uint64_t Le64(const char* p) { return uint64_t{Le32(p)} | (uint64_t{Le32(p + 4)} << 32); }

// What an end record says about the central directory.
struct Directory {
  uint64_t entries = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
};

// The directory described by an end record at `at`, or none when the bytes there cannot be the
// archive's end record (single disk, a directory that lies before it and starts with a directory
// header).
// Bytes of the archive: `Fetch(offset, length, scratch)` returns a pointer to `length` bytes at
// `offset` (copied into `scratch` when they are not in memory), or null when they are not all
// there.
template <class Fetch>
std::optional<Directory> EndRecordAt(const char* record, uint64_t at, const Fetch& fetch) {
  if (Le32(record) != kEndSignature) return std::nullopt;
  // Both disk numbers must be 0, and the entry count of this disk must equal the total.
  if (Le16(record + 4) != 0 || Le16(record + 6) != 0 || Le16(record + 8) != Le16(record + 10)) return std::nullopt;
  Directory directory{Le16(record + 10), Le32(record + 12), Le32(record + 16)};
  // The directory must end at or before this point: the end record, or the zip64 end record when
  // there is one.
  uint64_t limit = at;
  // A field filled with ones means that the true value is in the zip64 end record, which is found
  // through a locator directly before this record.
  if (directory.entries == 0xFFFF || directory.size == 0xFFFFFFFF || directory.offset == 0xFFFFFFFF) {
    std::vector<char> scratch;
    const char* locator = at < kLocatorSize ? nullptr : fetch(at - kLocatorSize, kLocatorSize, scratch);
    if (!locator) return std::nullopt;
    if (Le32(locator) != kLocatorSignature) return std::nullopt;
    const uint64_t end64At = Le64(locator + 8);
    // The first test keeps the subtraction in the second from wrapping. With the end record at
    // 1000 the locator is at 980, so the zip64 record may start at 924 at the latest.
    if (end64At > at - kLocatorSize || at - kLocatorSize - end64At < kEnd64Size) return std::nullopt;
    std::vector<char> scratch64;
    const char* end64 = fetch(end64At, kEnd64Size, scratch64);
    if (!end64) return std::nullopt;
    if (Le32(end64) != kEnd64Signature) return std::nullopt;
    directory = Directory{Le64(end64 + 32), Le64(end64 + 40), Le64(end64 + 48)};
    limit = end64At;
  }
  // Compared by subtraction, because offset + size could wrap around in 64 bits.
  if (directory.offset > limit || directory.size > limit - directory.offset) return std::nullopt;
  // An empty archive has no directory header to look at.
  if (directory.entries > 0) {
    std::vector<char> scratch;
    const char* signature = directory.size < kDirectoryHeaderSize ? nullptr : fetch(directory.offset, 4, scratch);
    if (!signature) return std::nullopt;
    if (Le32(signature) != kDirectorySignature) return std::nullopt;
  }
  return directory;
}

template <class Fetch>
std::vector<ZipLayout::Entry> ReadLayout(uint64_t archiveSize, const Fetch& fetch, const std::string& source,
                                         std::vector<char>& names) {
  using Entry = ZipLayout::Entry;
  // Only builds the error; the caller throws it.
  auto fail = [&](const std::string& reason) { return ContentError(source + ": " + reason); };

  // The end record lies within the last 22 + 65535 bytes (its comment comes last).
  const uint64_t tailSize = std::min<uint64_t>(archiveSize, kEndSize + kMaxComment);
  // An archive of 1000000 bytes is searched from 934443 on, one of 100 bytes from its start.
  const uint64_t tailStart = archiveSize - tailSize;
  std::vector<char> tailScratch;
  const char* tail = fetch(tailStart, static_cast<std::size_t>(tailSize), tailScratch);
  if (!tail) throw fail("cannot read the archive's end record");
  std::optional<Directory> found;
  int candidates = 0;
  // Goes through the whole tail instead of stopping at the first match, since the signature bytes
  // may also occur in data or in the comment. Only records that EndRecordAt accepts count, and two
  // of them leave it open which directory is meant. An archive shorter than 22 bytes never enters
  // the loop.
  for (std::size_t p = 0; p + kEndSize <= tailSize; ++p) {
    if (Le32(tail + p) != kEndSignature) continue;
    if (auto directory = EndRecordAt(tail + p, tailStart + p, fetch)) {
      found = directory;
      ++candidates;
    }
  }
  if (candidates == 0) throw ZipLayout::NotAnArchive(source + ": no end record of a zip archive");
  if (candidates > 1) throw fail("more than one end record of a zip archive");
  const Directory directory = *found;
  // Checked before the fetch, which may allocate this many bytes.
  if (directory.size > ZipLayout::kMaxDirectorySize) {
    throw fail("central directory of " + std::to_string(directory.size) + " bytes exceeds the limit of " +
               std::to_string(ZipLayout::kMaxDirectorySize) + " bytes");
  }

  std::vector<char> directoryScratch;
  const char* directoryBytes = fetch(directory.offset, static_cast<std::size_t>(directory.size), directoryScratch);
  if (!directoryBytes) throw fail("cannot read the central directory");
  const std::string_view bytes(directoryBytes, static_cast<std::size_t>(directory.size));
  // Each entry takes at least 46 bytes, so a directory of 100 bytes can hold two at most. This
  // bounds the reserve below by the real size of the directory.
  if (directory.entries > directory.size / kDirectoryHeaderSize) {
    throw fail("central directory too small for its " + std::to_string(directory.entries) + " entries");
  }
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(directory.entries));
  // The names lie inside the directory, so its size bounds them all: no reallocation moves them.
  names.clear();
  names.reserve(static_cast<std::size_t>(directory.size));
  std::vector<char> localScratch;
  std::size_t at = 0;
  for (uint64_t i = 0; i < directory.entries; ++i) {
    const auto bad = [&](const std::string& reason) {
      return fail("central directory entry " + std::to_string(i) + ": " + reason);
    };
    // `at` never passes the end, because the check below covers every step, so the subtraction
    // cannot wrap. The fixed part must be present before the lengths are read from it.
    if (bytes.size() - at < kDirectoryHeaderSize || Le32(bytes.data() + at) != kDirectorySignature) {
      throw bad("malformed header");
    }
    const char* header = bytes.data() + at;
    const std::size_t nameLength = Le16(header + 28);
    const std::size_t extraLength = Le16(header + 30);
    const std::size_t commentLength = Le16(header + 32);
    if (bytes.size() - at - kDirectoryHeaderSize < nameLength + extraLength + commentLength) {
      throw bad("runs past the directory");
    }
    Entry entry;
    const std::size_t nameAt = names.size();
    names.insert(names.end(), header + kDirectoryHeaderSize, header + kDirectoryHeaderSize + nameLength);
    entry.name = std::string_view(names.data() + nameAt, nameLength);
    entry.flags = Le16(header + 8);
    entry.method = Le16(header + 10);
    entry.crc = Le32(header + 16);
    entry.compressedSize = Le32(header + 20);
    entry.size = Le32(header + 24);
    uint64_t offset = Le32(header + 42);
    // Values that do not fit 32 bits stand in the zip64 extra field, in this order.
    const char* extra = header + kDirectoryHeaderSize + nameLength;
    // Each block is a 2-byte id, a 2-byte length and its data. Fewer than 4 bytes left over at the
    // end are ignored.
    for (std::size_t e = 0; e + 4 <= extraLength;) {
      const uint16_t id = Le16(extra + e);
      const std::size_t length = Le16(extra + e + 2);
      if (extraLength - e - 4 < length) throw bad("malformed extra field");
      if (id == kZip64Extra) {
        std::size_t field = e + 4;
        const std::size_t fieldEnd = field + length;
        for (uint64_t* value : {&entry.size, &entry.compressedSize, &offset}) {
          // Only values marked as too large take up room in the field: if just the size is marked,
          // the field's first 8 bytes are the size, and the offset keeps its 32-bit value.
          if (*value != 0xFFFFFFFF) continue;
          if (fieldEnd - field < 8) throw bad("malformed zip64 extra field");
          *value = Le64(extra + field);
          field += 8;
        }
      }
      e += 4 + length;
    }

    // Both the 32-bit and the zip64 offset pass through here, so it is checked only after the
    // extra field is read.
    const char* local = offset > archiveSize ? nullptr : fetch(offset, kLocalHeaderSize, localScratch);
    if (!local || Le32(local) != kLocalSignature) {
      throw fail("entry " + ContentJson::Quote(entry.name) + ": no local header at offset " + std::to_string(offset));
    }
    // Uses the lengths in the local header, because its extra field may differ from the
    // directory's. At offset 0, a name of 8 bytes and no extra field put the data at 38.
    const uint64_t dataStart = offset + kLocalHeaderSize + Le16(local + 26) + Le16(local + 28);
    entry.start = offset;
    entry.dataStart = dataStart;
    // The first test bounds the compressed size, so the sum in the second cannot wrap.
    if (entry.compressedSize > archiveSize || dataStart + entry.compressedSize > directory.offset) {
      throw fail("entry " + ContentJson::Quote(entry.name) + ": its data runs into the central directory");
    }
    entry.end = dataStart + entry.compressedSize;
    entries.push_back(std::move(entry));
    at += kDirectoryHeaderSize + nameLength + extraLength + commentLength;
  }

  // Sorts pointers, so the returned entries keep their directory order. `entries` must not grow
  // from here on.
  std::vector<const Entry*> byStart;
  byStart.reserve(entries.size());
  for (const auto& entry : entries) byStart.push_back(&entry);
  // Archives are usually written in directory order: sorted already, then no sort is needed.
  const auto byOffset = [](const Entry* a, const Entry* b) { return a->start < b->start; };
  if (!std::is_sorted(byStart.begin(), byStart.end(), byOffset)) std::sort(byStart.begin(), byStart.end(), byOffset);
  // In order of start, comparing neighbours is enough. An entry may start exactly where the
  // previous one ends.
  for (std::size_t i = 1; i < byStart.size(); ++i) {
    if (byStart[i]->start < byStart[i - 1]->end) {
      throw fail("entries " + ContentJson::Quote(byStart[i - 1]->name) + " and " + ContentJson::Quote(byStart[i]->name) +
                 " overlap in the archive");
    }
  }
  return entries;
}

}  // namespace

std::vector<ZipLayout::Entry> ZipLayout::Read(uint64_t archiveSize, const ReadAt& read, const std::string& source,
                                              std::vector<char>& names) {
  // The result points into the caller's scratch buffer and lasts until that buffer is used again.
  // This is why the tail, the directory and the local headers each have their own.
  const auto fetch = [&read](uint64_t offset, std::size_t length, std::vector<char>& scratch) -> const char* {
    scratch.resize(length);
    return read(offset, scratch.data(), length) ? scratch.data() : nullptr;
  };
  return ReadLayout(archiveSize, fetch, source, names);
}

std::vector<ZipLayout::Entry> ZipLayout::Read(std::string_view archive, const std::string& source,
                                              std::vector<char>& names) {
  // Points straight into the archive and copies nothing. The offset is tested first, so the
  // subtraction cannot wrap.
  const auto fetch = [archive](uint64_t offset, std::size_t length, std::vector<char>&) -> const char* {
    if (offset > archive.size() || archive.size() - offset < length) return nullptr;
    return archive.data() + offset;
  };
  return ReadLayout(archive.size(), fetch, source, names);
}

}  // namespace Engine
