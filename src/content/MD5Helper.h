#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace OrvModel {

// MD5 digests (RFC 1321) as 32 lower-case hexadecimal digits, two per byte in byte order.
class MD5Helper {
 public:
  // The digest of the file's bytes; an Exception naming the path when it cannot be read.
  static std::string FileMD5(const std::string& filePath);
  // The digest of the text's UTF-8 bytes.
  static std::string GetMD5Hash(std::string_view input);
  // The digest of a byte range (a downloaded body before it is stored).
  static std::string BytesMD5(std::span<const uint8_t> bytes);
};

}  // namespace OrvModel
