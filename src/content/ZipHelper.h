#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvModel {

// zlib streams (RFC 1950: deflate with header and trailer) of byte arrays.
class ZipHelper {
 public:
  // The zlib stream of the bytes, deflated at level 9.
  static std::vector<uint8_t> Compress(const std::vector<uint8_t>& content);
  // The bytes of a whole zlib stream; an Exception when it is corrupt or cut short.
  static std::vector<uint8_t> Decompress(const std::vector<uint8_t>& content);
  // The bytes of the zlib stream held in content[offset, offset + count); an
  // ArgumentException when the range lies outside the array.
  static std::vector<uint8_t> Decompress(const std::vector<uint8_t>& content, std::size_t offset, std::size_t count);
};

}  // namespace OrvModel
